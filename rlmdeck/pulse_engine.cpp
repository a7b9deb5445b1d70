#include "rlmdeck/pulse_engine.h"

#include "shared/helpers.h"

namespace rlmdeck {

int ConvSB(double cycle, int n) { return static_cast<int>(n * cycle + 0.5); }

void PlayPulse(OutputStage& out, int len) {
  PlaySB(out, out.amp, len);
  ToggleAmp(out);
}

namespace {

// Emits the bits of the current data byte e.databyte, most significant first, two pulses each.
void PlayBits(OutputStage& out, PulseEngine& e) {
  while (e.bitcount > 0) {
    e.sb_bit = (e.databyte & 0x80) ? e.sb_bit1 : e.sb_bit0;
    PlayPulse(out, e.sb_bit);
    PlayPulse(out, e.sb_bit);
    e.databyte = static_cast<uint8_t>(e.databyte << 1);
    --e.bitcount;
  }
}

}  // namespace

void PlayDataBlock(OutputStage& out, PulseEngine& e) {
  for (; e.pilot > 0; --e.pilot) PlayPulse(out, e.sb_pilot);
  if (e.sb_sync1 != 0) PlayPulse(out, e.sb_sync1);
  if (e.sb_sync2 != 0) PlayPulse(out, e.sb_sync2);
  for (e.datapos = 0; e.datalen > 0; ++e.datapos, --e.datalen) {
    e.databyte = e.data[e.datapos];
    e.bitcount = e.datalen == 1 ? e.lastbyte : 8;
    PlayBits(out, e);
  }
  if (e.pause != 0) {
    PauseSB(out, out.amp, 1);
    out.amp = kLow;
    if (e.pause > 1) PauseSB(out, out.amp, e.pause - 1);
  }
}

void PlayPureTone(OutputStage& out, PulseEngine& e) {
  for (; e.pilot > 0; --e.pilot) PlayPulse(out, e.sb_pilot);
}

void PlayPulseSequence(OutputStage& out, PulseEngine& e, const uint8_t* lengths, int count) {
  for (e.pilot = count; e.pilot > 0; --e.pilot, lengths += 2) {
    e.sb_pulse = ConvSB(e.cycle, Get2(lengths));
    PlayPulse(out, e.sb_pulse);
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

}  // namespace

void PlayDirectRecording(OutputStage& out, PulseEngine& e) {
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
