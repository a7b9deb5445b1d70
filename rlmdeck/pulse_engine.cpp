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

void PlayDirectRecording(OutputStage& out, PulseEngine& e) {
  // Neighbouring samples of one level go out as one run: the same samples, far fewer calls.
  constexpr int64_t kLongestRun = 1 << 30;
  int level = kLow;
  int64_t run = 0;
  const int64_t pulse = e.sb_pulse;
  for (e.datapos = 0; e.datalen > 0; ++e.datapos, --e.datalen) {
    uint8_t byte = e.data[e.datapos];
    for (int bits = e.datalen == 1 ? e.lastbyte : 8; bits > 0; --bits) {
      const int amp = (byte & 0x80) ? kHigh : kLow;
      if (amp != level || run + pulse > kLongestRun) {
        out.amp = level;
        PlaySB(out, level, static_cast<int>(run));
        level = amp;
        run = 0;
      }
      run += pulse;
      byte = static_cast<uint8_t>(byte << 1);
    }
    e.databyte = byte;
    e.bitcount = 0;
  }
  out.amp = level;
  PlaySB(out, level, static_cast<int>(run));
  out.amp = kLow;
  if (e.pause != 0) PauseSB(out, out.amp, e.pause);
}

}  // namespace rlmdeck
