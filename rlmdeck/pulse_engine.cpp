#include "rlmdeck/pulse_engine.h"

#include "shared/formats/byte_fields.h"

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
  PlayDataBytes(out, w, e, [&e](auto& sink, uint8_t v, bool) {
    e.databyte = v;
    PlayBits(sink, e);
  });
  if (e.pause != 0) {
    w.Pause(w.amp, 1);
    w.amp = kLow;
    if (e.pause > 1) w.Pause(w.amp, e.pause - 1);
  }
}

void PlayDataBlockByRule(OutputStage& out, PulseEngine& e) {
  for (; e.pilot > 0; --e.pilot) PlayPulse(out, e.sb_pilot);
  if (e.sb_sync1 != 0) PlayPulse(out, e.sb_sync1);
  if (e.sb_sync2 != 0) PlayPulse(out, e.sb_sync2);
  PlayEachDataByte(e, [&out, &e](uint8_t v, bool) {
    // Every bit, most significant first, as two pulses of its length.
    for (e.databyte = v; e.bitcount > 0; --e.bitcount) {
      e.sb_bit = (e.databyte & 0x80) ? e.sb_bit1 : e.sb_bit0;
      PlayPulse(out, e.sb_bit);
      PlayPulse(out, e.sb_bit);
      e.databyte = static_cast<uint8_t>(e.databyte << 1);
    }
  });
  if (e.pause != 0) {
    PauseSB(out, out.amp, 1);
    out.amp = kLow;
    if (e.pause > 1) PauseSB(out, out.amp, e.pause - 1);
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

// The first `bits` bits of `byte` (most significant first) as `pulse` samples each at their
// level (1 high, 0 low); returns the byte shifted past them.
template <class Sink>
uint8_t DirectBits(Sink& w, uint8_t byte, int bits, int pulse) {
  for (; bits > 0; --bits, byte = static_cast<uint8_t>(byte << 1)) w.Run((byte & 0x80) ? kHigh : kLow, pulse);
  return byte;
}

// The runs of a direct recording: neighbouring samples of one level go out as one run, a run
// being cut only where it would pass kLongestRun samples.
struct DirectRuns {
  static constexpr int64_t kLongestRun = 1 << 30;
  SampleRunWriter& w;
  const int64_t pulse;
  int level = kLow;
  int64_t run = 0;

  void Emit() { w.Run(level, static_cast<int>(run)); }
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

// The bits of the block as runs of one level each, ending with the run of the last bits.
void DirectRunsOfBits(SampleRunWriter& w, PulseEngine& e) {
  DirectRuns r{w, e.sb_pulse};
  if (e.datalen > 0) {
    // Every byte but the last holds 8 bits: eight bytes at a time as one 64-bit word.
    const int full = e.datalen - 1;
    int i = 0;
    for (; i + 8 <= full; i += 8) {
      uint64_t word = 0;
      for (int k = 0; k < 8; ++k) word = (word << 8) | e.data[i + k];
      r.Word(word, 64);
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
    e.databyte = byte;
  }
  r.Emit();
}

// Makes e.direct_bytes for e.sb_pulse unless they are made already; false when they cannot be.
bool DirectBytes(const OutputStage& out, int amp, PulseEngine& e) {
  if (e.direct_pulse == e.sb_pulse && e.direct_upside_down == out.upside_down) return true;
  e.direct_pulse = 0;
  if (!e.direct_bytes.Build(out, amp, [&e](SampleRecorder& rec, uint8_t v) { DirectBits(rec, v, 8, e.sb_pulse); }))
    return false;
  e.direct_pulse = e.sb_pulse;
  e.direct_upside_down = out.upside_down;
  return true;
}

}  // namespace

void PlayDirectRecording(OutputStage& out, PulseEngine& e) {
  SampleRunWriter w(out);
  e.datapos = 0;
  // Into a file, a byte of short bits goes as the samples of its value, made once per run.
  if (out.voc && e.datalen > 0 && e.sb_pulse * 8 <= SampleRunWriter::kShortRun &&
      DirectBytes(out, w.amp, e)) {
    const size_t full = static_cast<size_t>(e.datalen - 1);
    // Every byte but the last; a byte at the border of the buffer goes sample by sample.
    size_t i = 0;
    while ((i += w.CopyEach(e.direct_bytes, e.data + i, full - i)) < full) DirectBits(w, e.data[i++], 8, e.sb_pulse);
    e.databyte = DirectBits(w, e.data[e.datalen - 1], e.lastbyte, e.sb_pulse);
  } else {
    DirectRunsOfBits(w, e);
  }
  if (e.datalen > 0) {
    e.datapos = e.datalen;
    e.datalen = 0;
    e.bitcount = 0;
  }
  w.amp = kLow;
  if (e.pause != 0) w.Pause(w.amp, e.pause);
}

void PlayDirectRecordingByRule(OutputStage& out, PulseEngine& e) {
  PlayEachDataByte(e, [&out, &e](uint8_t v, bool) {
    // Every bit, most significant first, sets the level for sb_pulse samples.
    for (e.databyte = v; e.bitcount > 0; --e.bitcount) {
      PlaySB(out, (e.databyte & 0x80) ? kHigh : kLow, e.sb_pulse);
      e.databyte = static_cast<uint8_t>(e.databyte << 1);
    }
  });
  out.amp = kLow;
  if (e.pause != 0) PauseSB(out, out.amp, e.pause);
}

}  // namespace rlmdeck
