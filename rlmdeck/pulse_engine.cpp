#include "rlmdeck/pulse_engine.h"
#include "shared/byte_fields.h"

#include <algorithm>
#include <cstring>


namespace rlmdeck {

int ConvSB(double cycle, int n) { return static_cast<int>(n * cycle + 0.5); }

void PlayPulse(OutputStage& out, int len) {
  PlaySB(out, out.amp, len);
  ToggleAmp(out);
}

namespace {

// Emits the bits of the current data byte e.databyte, most significant first, two pulses each.
// Every bit leaves the level where it found it.
template <class Sink>
void PlayBits(Sink& w, PulseEngine& e) {
  while (e.bitcount > 0) {
    e.sb_bit = (e.databyte & 0x80) ? e.sb_bit1 : e.sb_bit0;
    w.Pulse(e.sb_bit);
    w.Pulse(e.sb_bit);
    e.databyte = static_cast<uint8_t>(e.databyte << 1);
    --e.bitcount;
  }
}

}  // namespace

void PlayDataBlock(OutputStage& out, PulseEngine& e) {
  SampleRunWriter w(out);
  for (; e.pilot > 0; --e.pilot) w.Pulse(e.sb_pilot);
  if (e.sb_sync1 != 0) w.Pulse(e.sb_sync1);
  if (e.sb_sync2 != 0) w.Pulse(e.sb_sync2);
  BytePatterns patterns;
  const bool copy = out.voc && e.datalen >= BytePatterns::kLeastBytes &&
                    patterns.Build(out, w.amp, e, [&e](PatternRecorder& rec, uint8_t v) {
                      e.databyte = v;
                      e.bitcount = 8;
                      PlayBits(rec, e);
                    });
  for (e.datapos = 0; e.datalen > 0; ++e.datapos, --e.datalen) {
    e.databyte = e.data[e.datapos];
    e.bitcount = e.datalen == 1 ? e.lastbyte : 8;
    if (copy && e.datalen > 1 && patterns.Copy(w, e, e.databyte)) continue;
    PlayBits(w, e);
  }
  if (e.pause != 0) {
    w.Pause(w.amp, 1);
    w.amp = kLow;
    if (e.pause > 1) w.Pause(w.amp, e.pause - 1);
  }
}

void PlayPureTone(OutputStage& out, PulseEngine& e) {
  SampleRunWriter w(out);
  for (; e.pilot > 0; --e.pilot) w.Pulse(e.sb_pilot);
}

void PlayPulseSequence(OutputStage& out, PulseEngine& e, const uint8_t* lengths, int count) {
  SampleRunWriter w(out);
  for (e.pilot = count; e.pilot > 0; --e.pilot, lengths += 2) {
    e.sb_pulse = ConvSB(e.cycle, Get2(lengths));
    w.Pulse(e.sb_pulse);
  }
}

namespace {

// The runs of a direct recording: neighbouring samples of one level go out as one run, a run
// being cut only where it would pass kLongestRun samples.
struct DirectRuns {
  static constexpr int64_t kLongestRun = 1 << 30;
  OutputStage& out;
  const int64_t pulse;
  int level = kLow;
  int64_t run = 0;

  void Emit() {
    out.amp = level;
    PlaySB(out, level, static_cast<int>(run));
  }
  // Ends the run at a bit of the other level.
  void Change() {
    Emit();
    level = level == kLow ? kHigh : kLow;
    run = 0;
  }
  // Adds `bits` bits of the current level.
  void Same(int64_t bits) {
    if (run + bits * pulse <= kLongestRun) {
      run += bits * pulse;
      return;
    }
    for (; bits > 0; --bits) {
      if (run + pulse > kLongestRun) {
        Emit();
        run = 0;
      }
      run += pulse;
    }
  }
  // The `nb` bits at the top of `w`, most significant first.
  void Word(uint64_t w, int nb) {
    while (nb > 0) {
      // Bits that differ from the current level are 1.
      const uint64_t x = level == kHigh ? ~w : w;
      const int same = x == 0 ? 64 : __builtin_clzll(x);
      if (same >= nb) {
        Same(nb);
        return;
      }
      Same(same);
      Change();
      w <<= same;
      nb -= same;
    }
  }
};

// A direct recording of one output sample per recorded sample into a VOC buffer: every byte
// but the last becomes its eight samples at once, through a table of the eight levels of every
// byte value, while the buffer stays short of full; the bytes at a buffer border go sample by
// sample through PlaySB, which writes the full buffer out.
void DirectSamplesToBuffer(OutputStage& out, PulseEngine& e) {
  const uint8_t low = static_cast<uint8_t>(out.upside_down ? kHigh : kLow);
  const uint8_t high = static_cast<uint8_t>(out.upside_down ? kLow : kHigh);
  uint64_t table[256];
  for (int v = 0; v < 256; ++v) {
    uint8_t levels[8];
    for (int b = 0; b < 8; ++b) levels[b] = (v & (0x80 >> b)) ? high : low;
    std::memcpy(&table[v], levels, sizeof levels);
  }
  const int full = e.datalen - 1;
  int i = 0;
  while (i < full) {
    // Bytes that fit while leaving the buffer short of full.
    const int room = (out.vocbuflen - out.vocpos - 1) / 8;
    const int n = std::min(room, full - i);
    uint8_t* dst = out.vocbuf.data() + out.vocpos;
    for (int k = 0; k < n; ++k) std::memcpy(dst + 8 * k, &table[e.data[i + k]], 8);
    out.vocpos += 8 * n;
    out.emitted += 8 * static_cast<uint64_t>(n);
    i += n;
    if (i < full) {
      uint8_t byte = e.data[i++];
      for (int b = 0; b < 8; ++b, byte = static_cast<uint8_t>(byte << 1))
        PlaySB(out, (byte & 0x80) ? kHigh : kLow, 1);
    }
  }
  uint8_t byte = e.data[full];
  for (int bits = e.lastbyte; bits > 0; --bits, byte = static_cast<uint8_t>(byte << 1))
    PlaySB(out, (byte & 0x80) ? kHigh : kLow, 1);
  e.datapos = e.datalen;
  e.datalen = 0;
  e.databyte = byte;
  e.bitcount = 0;
}

}  // namespace

void PlayDirectRecording(OutputStage& out, PulseEngine& e) {
  if (out.voc && e.sb_pulse == 1 && e.datalen > 0 && out.vocbuflen > 8 &&
      out.vocbuf.size() >= static_cast<size_t>(out.vocbuflen)) {
    DirectSamplesToBuffer(out, e);
    out.amp = kLow;
    if (e.pause != 0) PauseSB(out, out.amp, e.pause);
    return;
  }
  DirectRuns r{out, e.sb_pulse};
  e.datapos = 0;
  if (e.datalen > 0) {
    // Every byte but the last holds 8 bits: eight bytes at a time as one 64-bit word.
    const int full = e.datalen - 1;
    int i = 0;
    for (; i + 8 <= full; i += 8) {
      uint64_t w = 0;
      for (int k = 0; k < 8; ++k) w = (w << 8) | e.data[i + k];
      r.Word(w, 64);
    }
    for (; i < full; ++i) r.Word(static_cast<uint64_t>(e.data[i]) << 56, 8);
    // The last byte holds `lastbyte` bits, taken one at a time.
    uint8_t byte = e.data[full];
    for (int bits = e.lastbyte; bits > 0; --bits) {
      const int amp = (byte & 0x80) ? kHigh : kLow;
      if (amp != r.level) r.Change();
      r.Same(1);
      byte = static_cast<uint8_t>(byte << 1);
    }
    e.datapos = e.datalen;
    e.datalen = 0;
    e.databyte = byte;
    e.bitcount = 0;
  }
  r.Emit();
  out.amp = kLow;
  if (e.pause != 0) PauseSB(out, out.amp, e.pause);
}

}  // namespace rlmdeck
