#include "rlmdeck/c64_synth.h"

namespace rlmdeck {

void PlayC64SB(OutputStage& out, int len) {
  PlaySB(out, out.amp, len);
  ToggleAmp(out);
  PlaySB(out, out.amp, len);
  ToggleAmp(out);
}

namespace {

// Sends the two pulses of one bit of a ROM type block; pulses of 0 samples are skipped.
void PlayROMBit(OutputStage& out, const PulseEngine& e, int bit) {
  int first = bit ? e.sb_bit1_f : e.sb_bit0_f;
  int second = bit ? e.sb_bit1_s : e.sb_bit0_s;
  if (first != 0) PlayC64SB(out, first);
  if (second != 0) PlayC64SB(out, second);
}

// Takes the next bit of `byte` in the block's bit order and shifts it out (within 8 bits).
int NextBit(const PulseEngine& e, uint8_t& byte) {
  int bit;
  if (e.endian == 0) {
    bit = byte & 1;
    byte = static_cast<uint8_t>(byte >> 1);
  } else {
    bit = (byte >> 7) & 1;
    byte = static_cast<uint8_t>(byte << 1);
  }
  return bit;
}

// The additional bits of a turbo type byte, when they come at this side of it.
void PlayAdditionalBits(OutputStage& out, const PulseEngine& e, bool after) {
  int n = e.add_bit & 3;
  if (n == 0 || ((e.add_bit & 4) != 0) != after) return;
  int len = (e.add_bit & 8) ? e.sb_bit1 : e.sb_bit0;
  for (int i = 0; i < n; ++i) PlayC64SB(out, len);
}

// The pause after a C64 block: one long pulse, the first half at the current level, the second
// (with the odd millisecond) at the other; the level is back where it was afterwards.
void PlayC64Pause(OutputStage& out, int pause) {
  if (pause == 0) return;
  PauseSB(out, out.amp, pause / 2);
  ToggleAmp(out);
  PauseSB(out, out.amp, pause / 2 + pause % 2);
  ToggleAmp(out);
}

}  // namespace

void PlayC64ROMByte(OutputStage& out, PulseEngine& e, uint8_t byte, int finish) {
  e.xorvalue = e.xortype;
  for (; e.bitcount > 0; --e.bitcount) {
    e.sb_bit = NextBit(e, byte);
    PlayROMBit(out, e, e.sb_bit);
    e.xorvalue ^= e.sb_bit;
  }
  if (e.xortype != 0xFF) PlayROMBit(out, e, e.xorvalue != 0);
  int first = finish ? e.sb_finishdata_f : e.sb_finishbyte_f;
  int second = finish ? e.sb_finishdata_s : e.sb_finishbyte_s;
  if (first != 0) PlayC64SB(out, first);
  if (second != 0) PlayC64SB(out, second);
}

void PlayC64TurboByte(OutputStage& out, PulseEngine& e, uint8_t byte) {
  PlayAdditionalBits(out, e, false);
  for (; e.bitcount > 0; --e.bitcount) {
    e.sb_bit = NextBit(e, byte);
    PlayC64SB(out, e.sb_bit ? e.sb_bit1 : e.sb_bit0);
  }
  PlayAdditionalBits(out, e, true);
}

void PlayC64ROMBlock(OutputStage& out, PulseEngine& e) {
  for (int* pulse : {&e.sb_pilot, &e.sb_sync1, &e.sb_sync2, &e.sb_bit1_f, &e.sb_bit1_s, &e.sb_bit0_f,
                     &e.sb_bit0_s, &e.sb_finishbyte_f, &e.sb_finishbyte_s, &e.sb_finishdata_f,
                     &e.sb_finishdata_s, &e.sb_trailing})
    *pulse = ConvSB(e.cycle, *pulse);
  out.amp = kLow;
  for (; e.pilot > 0; --e.pilot) PlayC64SB(out, e.sb_pilot);
  if (e.sb_sync1 != 0) PlayC64SB(out, e.sb_sync1);
  if (e.sb_sync2 != 0) PlayC64SB(out, e.sb_sync2);
  for (e.datapos = 0; e.datalen > 0; ++e.datapos, --e.datalen) {
    e.bitcount = e.datalen == 1 ? e.lastbyte : 8;
    PlayC64ROMByte(out, e, e.data[e.datapos], e.datalen == 1);
  }
  for (; e.trailing > 0; --e.trailing) PlayC64SB(out, e.sb_trailing);
  PlayC64Pause(out, e.pause);
}

void PlayC64TurboBlock(OutputStage& out, PulseEngine& e) {
  e.sb_bit1 = ConvSB(e.cycle, e.sb_bit1);
  e.sb_bit0 = ConvSB(e.cycle, e.sb_bit0);
  out.amp = kLow;
  for (; e.num_lead_in > 0; --e.num_lead_in) {
    e.bitcount = 8;
    PlayC64TurboByte(out, e, e.lead_in_byte);
  }
  for (e.datapos = 0; e.datalen > 0; ++e.datapos, --e.datalen) {
    e.bitcount = e.datalen == 1 ? e.lastbyte : 8;
    PlayC64TurboByte(out, e, e.data[e.datapos]);
  }
  for (; e.trailing > 0; --e.trailing) {
    e.bitcount = 8;
    PlayC64TurboByte(out, e, static_cast<uint8_t>(e.sb_trailing));
  }
  PlayC64Pause(out, e.pause);
}

}  // namespace rlmdeck
