#include "rlmdeck/c64_synth.h"

#include "rlmdeck/handlers.h"
#include "rlmdeck/identify.h"
#include "rlmdeck/report.h"
#include "shared/formats/c64_blocks.h"
#include "shared/run/console_text.h"

namespace rlmdeck {

namespace {

// One C64 pulse through the writer: `len` samples at the current level, `len` at the other.
template <class Sink>
inline __attribute__((always_inline)) void C64Pulse(Sink& w, int len) {
  w.Run(w.amp, len);
  w.Toggle();
  w.Run(w.amp, len);
  w.Toggle();
}

// Sends the two pulses of one bit of a ROM type block; pulses of 0 samples are skipped.
template <class Sink>
void PlayROMBit(Sink& w, const PulseEngine& e, int bit) {
  int first = bit ? e.sb_bit1_f : e.sb_bit0_f;
  int second = bit ? e.sb_bit1_s : e.sb_bit0_s;
  if (first != 0) C64Pulse(w, first);
  if (second != 0) C64Pulse(w, second);
}

// The additional bits of a turbo type byte, when they come at this side of it.
template <class Sink>
void PlayAdditionalBits(Sink& w, const PulseEngine& e, bool after) {
  int n = e.add_bit & 3;
  if (n == 0 || ((e.add_bit & 4) != 0) != after) return;
  int len = (e.add_bit & 8) ? e.sb_bit1 : e.sb_bit0;
  for (int i = 0; i < n; ++i) C64Pulse(w, len);
}

// The pause after a C64 block: one long pulse, the first half at the current level, the second
// (with the odd millisecond) at the other; the level is back where it was afterwards.
void PlayC64Pause(SampleRunWriter& w, int pause) {
  if (pause == 0) return;
  w.Pause(w.amp, pause / 2);
  w.Toggle();
  w.Pause(w.amp, pause / 2 + pause % 2);
  w.Toggle();
}

// One ROM type byte; it leaves the level where it found it (every pulse is a C64 pulse).
template <class Sink>
void ROMByte(Sink& w, PulseEngine& e, uint8_t byte, int finish) {
  e.xorvalue = e.xortype;
  for (; e.bitcount > 0; --e.bitcount) {
    e.sb_bit = NextBit(byte, static_cast<uint8_t>(e.endian));
    PlayROMBit(w, e, e.sb_bit);
    e.xorvalue ^= e.sb_bit;
  }
  if (e.xortype != 0xFF) PlayROMBit(w, e, e.xorvalue != 0);
  int first = finish ? e.sb_finishdata_f : e.sb_finishbyte_f;
  int second = finish ? e.sb_finishdata_s : e.sb_finishbyte_s;
  if (first != 0) C64Pulse(w, first);
  if (second != 0) C64Pulse(w, second);
}

// One turbo type byte; it leaves the level where it found it (every pulse is a C64 pulse).
template <class Sink>
void TurboByte(Sink& w, PulseEngine& e, uint8_t byte) {
  PlayAdditionalBits(w, e, false);
  for (; e.bitcount > 0; --e.bitcount) {
    e.sb_bit = NextBit(byte, static_cast<uint8_t>(e.endian));
    C64Pulse(w, e.sb_bit ? e.sb_bit1 : e.sb_bit0);
  }
  PlayAdditionalBits(w, e, true);
}

// The ROM type block's pulses, from T-states to samples.
void RomPulsesToSamples(PulseEngine& e) {
  for (int* pulse : {&e.sb_pilot, &e.sb_sync1, &e.sb_sync2, &e.sb_bit1_f, &e.sb_bit1_s, &e.sb_bit0_f,
                     &e.sb_bit0_s, &e.sb_finishbyte_f, &e.sb_finishbyte_s, &e.sb_finishdata_f,
                     &e.sb_finishdata_s, &e.sb_trailing})
    *pulse = ConvSB(e.cycle, *pulse);
}

// The turbo type block's bit pulses, from T-states to samples.
void TurboPulsesToSamples(PulseEngine& e) {
  e.sb_bit1 = ConvSB(e.cycle, e.sb_bit1);
  e.sb_bit0 = ConvSB(e.cycle, e.sb_bit0);
}

// PlayC64Pause by the rule: half the pause at the level, the other half (with the odd
// millisecond) at the other, through PauseSB.
void C64PauseByRule(OutputStage& out, int pause) {
  if (pause == 0) return;
  PauseSB(out, out.amp, pause / 2);
  ToggleAmp(out);
  PauseSB(out, out.amp, pause / 2 + pause % 2);
  ToggleAmp(out);
}

}  // namespace

void PlayC64SB(OutputStage& out, int len) {
  SampleRunWriter w(out);
  C64Pulse(w, len);
}

void PlayC64ROMByte(OutputStage& out, PulseEngine& e, uint8_t byte, int finish) {
  SampleRunWriter w(out);
  ROMByte(w, e, byte, finish);
}

void PlayC64TurboByte(OutputStage& out, PulseEngine& e, uint8_t byte) {
  SampleRunWriter w(out);
  TurboByte(w, e, byte);
}

void PlayC64ROMBlock(OutputStage& out, PulseEngine& e) {
  RomPulsesToSamples(e);
  out.amp = kLow;
  SampleRunWriter w(out);
  for (; e.pilot > 0; --e.pilot) C64Pulse(w, e.sb_pilot);
  if (e.sb_sync1 != 0) C64Pulse(w, e.sb_sync1);
  if (e.sb_sync2 != 0) C64Pulse(w, e.sb_sync2);
  PlayDataBytes(out, w, e, [&e](auto& sink, uint8_t v, bool last) { ROMByte(sink, e, v, last); });
  for (; e.trailing > 0; --e.trailing) C64Pulse(w, e.sb_trailing);
  PlayC64Pause(w, e.pause);
}

void PlayC64TurboBlock(OutputStage& out, PulseEngine& e) {
  TurboPulsesToSamples(e);
  out.amp = kLow;
  SampleRunWriter w(out);
  for (; e.num_lead_in > 0; --e.num_lead_in) {
    e.bitcount = 8;
    TurboByte(w, e, e.lead_in_byte);
  }
  PlayDataBytes(out, w, e, [&e](auto& sink, uint8_t v, bool) { TurboByte(sink, e, v); });
  for (; e.trailing > 0; --e.trailing) {
    e.bitcount = 8;
    TurboByte(w, e, static_cast<uint8_t>(e.sb_trailing));
  }
  PlayC64Pause(w, e.pause);
}

void PlayC64ROMBlockByRule(OutputStage& out, PulseEngine& e) {
  RomPulsesToSamples(e);
  out.amp = kLow;
  for (; e.pilot > 0; --e.pilot) PlayC64SB(out, e.sb_pilot);
  if (e.sb_sync1 != 0) PlayC64SB(out, e.sb_sync1);
  if (e.sb_sync2 != 0) PlayC64SB(out, e.sb_sync2);
  PlayEachDataByte(e, [&out, &e](uint8_t v, bool last) { PlayC64ROMByte(out, e, v, last); });
  for (; e.trailing > 0; --e.trailing) PlayC64SB(out, e.sb_trailing);
  C64PauseByRule(out, e.pause);
}

void PlayC64TurboBlockByRule(OutputStage& out, PulseEngine& e) {
  TurboPulsesToSamples(e);
  out.amp = kLow;
  for (; e.num_lead_in > 0; --e.num_lead_in) {
    e.bitcount = 8;
    PlayC64TurboByte(out, e, e.lead_in_byte);
  }
  PlayEachDataByte(e, [&out, &e](uint8_t v, bool) { PlayC64TurboByte(out, e, v); });
  for (; e.trailing > 0; --e.trailing) {
    e.bitcount = 8;
    PlayC64TurboByte(out, e, static_cast<uint8_t>(e.sb_trailing));
  }
  C64PauseByRule(out, e.pause);
}

}  // namespace rlmdeck

// The handlers of blocks 0x16 and 0x17: reading, extensive entries, summary lines.

namespace rlmdeck {
namespace {

const char* BitOrder(int endian) { return endian != 0 ? "MSb" : "LSb"; }

// "<label>%5d & %5d<unit>" as one piece of an extensive entry.
void PairLine(Deck& d, std::string_view label, int first, int second, std::string_view unit) {
  Piece p(d);
  p << label;
  p.Dec(first, 5) << " & ";
  p.Dec(second, 5) << unit;
  p.Write();
}

// "<label>%5d<middle>%5d<unit>" as one piece of an extensive entry (pulse and length).
void PulseLengthLine(Deck& d, std::string_view label, int pulse, int length) {
  Piece p(d);
  p << label;
  p.Dec(pulse, 5) << " T-States, length: ";
  p.Dec(length, 5) << " pulses\n";
  p.Write();
}

// "<label>%5d, Value: %3d ($%02X)\n" as one piece of an extensive entry.
void CountValueLine(Deck& d, std::string_view label, int count, int value) {
  Piece p(d);
  p << label;
  p.Dec(count, 5) << ", Value: ";
  p.Dec(value, 3) << " ($";
  p.Hex2(static_cast<unsigned>(value)) << ")\n";
  p.Write();
}

// The fields both C64 block types share, into the engine: bits of the last byte, bit order,
// pause and the data bytes present.
template <typename Fields>
void TakeCommonFields(PulseEngine& e, const Fields& f) {
  e.lastbyte = f.usedbits;
  e.endian = f.endian;
  e.pause = f.pause;
  e.datalen = static_cast<int>(f.data_avail);
  e.data = f.data;
}

// The first lines of a C64 block's extensive entry: its title with the identified name, its
// length and its flag byte.
void C64EntryHead(Deck& d, const std::string& name, int datalen, const PulseEngine& e) {
  {
    Piece p(d);
    p.Title() << " - " << name << "\n";
    p.Write();
  }
  NumberLine(d, "                Length: ", datalen, " bytes\n");
  FlagLine(d, e.data, e.datalen);
}

// "Endianess:" with the block's bit order, as one piece of an extensive entry.
void EndianLine(Deck& d, int endian) {
  Piece p(d);
  p << "             Endianess:   " << BitOrder(endian) << "\n";
  p.Write();
}

// Block 0x16: fields into the engine (pulses still in T-states) and the extensive entry.
void ReadROMBlock(Deck& d) {
  C64RomFields f = ReadC64Rom(d.data, d.body_len);
  PulseEngine& e = d.engine;
  e.sb_pilot = f.pilotwave;
  e.pilot = f.pilotlen;
  e.sb_sync1 = f.sync1;
  e.sb_sync2 = f.sync2;
  e.sb_bit0_f = f.zero1;
  e.sb_bit0_s = f.zero2;
  e.sb_bit1_f = f.one1;
  e.sb_bit1_s = f.one2;
  e.xortype = f.xortype;
  e.sb_finishbyte_f = f.finishbyte1;
  e.sb_finishbyte_s = f.finishbyte2;
  e.sb_finishdata_f = f.finishdata1;
  e.sb_finishdata_s = f.finishdata2;
  e.sb_trailing = f.trailingwave;
  e.trailing = f.trailinglen;
  TakeCommonFields(e, f);
  if (d.info != kFullInfo) return;
  C64Identity id = IdentifyC64ROM(f, e.datalen, e.data, kLongForm);
  C64EntryHead(d, id.name, static_cast<int>(f.datalen), e);
  if (e.pilot != 0)
    PulseLengthLine(d, "           Pilot pulse: ", e.sb_pilot, e.pilot);
  else
    writeout(d, "           Pilot pulse:  None\n");
  PairLine(d, "           Sync pulses: ", e.sb_sync1, e.sb_sync2, " T-States\n");
  PairLine(d, "          Bit-0 pulses: ", e.sb_bit0_f, e.sb_bit0_s, " T-States\n");
  PairLine(d, "          Bit-1 pulses: ", e.sb_bit1_f, e.sb_bit1_s, " T-States\n");
  NumberLine(d, "        Last byte used: ", e.lastbyte, " bits\n");
  if (e.xortype != 0xFF) {
    Piece p(d);
    p << "         Byte XOR Type: ";
    p.Dec(e.xortype) << " XOR all bits\n";
    p.Write();
  } else {
    writeout(d, "         Byte XOR Type:  None\n");
  }
  PairLine(d, "    Finish Byte pulses: ", e.sb_finishbyte_f, e.sb_finishbyte_s, " T-States\n");
  PairLine(d, "    Finish Data pulses: ", e.sb_finishdata_f, e.sb_finishdata_s, " T-States\n");
  if (e.trailing != 0)
    PulseLengthLine(d, "   Trailing Tone pulse: ", e.sb_trailing, e.trailing);
  else
    writeout(d, "   Trailing Tone pulse:  None\n");
  EndianLine(d, e.endian);
  d.line += 1;
  NumberLine(d, "     Pause after block: ", e.pause, " milliseconds\n\n");
  d.line += 1;
  Piece p(d);
  if (e.datalen == 0) {
    p << "     First: None, Last: None, Len: ";
  } else {
    p << "     First: ";
    p.Hex2(e.data[0]) << " , Last: ";
    p.Hex2(e.data[e.datalen - 1]) << ", Len: ";
  }
  p.Dec(static_cast<int>(f.datalen)) << "\n\n";
  p.Write();
}

// Block 0x17: fields into the engine and the extensive entry.
void ReadTurboBlock(Deck& d) {
  C64TurboFields f = ReadC64Turbo(d.data, d.body_len);
  PulseEngine& e = d.engine;
  e.sb_bit0 = f.zero;
  e.sb_bit1 = f.one;
  e.add_bit = f.additional;
  e.num_lead_in = f.leadinlen;
  e.lead_in_byte = f.leadinbyte;
  e.sb_trailing = f.trailingbyte;
  e.trailing = f.trailinglen;
  TakeCommonFields(e, f);
  if (d.info != kFullInfo) return;
  C64Identity id = IdentifyC64Turbo(f, e.datalen, e.data, kLongForm);
  C64EntryHead(d, id.name, static_cast<int>(f.datalen), e);
  if (e.num_lead_in != 0)
    CountValueLine(d, "         Lead In Bytes: ", e.num_lead_in, e.lead_in_byte);
  else
    writeout(d, "         Lead In Bytes:  None\n");
  NumberLine(d, "           Bit-0 pulse: ", e.sb_bit0, " T-States\n");
  NumberLine(d, "           Bit-1 pulse: ", e.sb_bit1, " T-States\n");
  if ((e.add_bit & 3) != 0)
    writeout(d, Format("       Additional Bits: %5d %s Byte, Value %1d\n", e.add_bit & 3,
                       (e.add_bit & 4) ? "After" : "Before", (e.add_bit >> 3) & 1));
  else
    writeout(d, "       Additional Bits:  None\n");
  NumberLine(d, "        Last byte used: ", e.lastbyte, " bits\n");
  EndianLine(d, e.endian);
  if (e.trailing != 0)
    CountValueLine(d, "        Trailing Bytes: ", e.trailing, e.sb_trailing);
  else
    writeout(d, "        Trailing Bytes:  None\n");
  d.line += 1;
  NumberLine(d, "     Pause after block: ", e.pause, " milliseconds\n\n");
}

}  // namespace

void C64Block(Deck& d) {
  if (d.id == 0x16)
    ReadROMBlock(d);
  else
    ReadTurboBlock(d);
}

void GenerateC64Block(Deck& d) {
  PulseEngine& e = d.engine;
  C64Identity id;
  int datalen;
  if (d.id == 0x16) {
    C64RomFields f = ReadC64Rom(d.data, d.body_len);
    id = IdentifyC64ROM(f, static_cast<int32_t>(f.data_avail), f.data, kShortForm);
    datalen = static_cast<int>(f.datalen);
  } else {
    C64TurboFields f = ReadC64Turbo(d.data, d.body_len);
    id = IdentifyC64Turbo(f, static_cast<int32_t>(f.data_avail), f.data, kShortForm);
    datalen = static_cast<int>(f.datalen);
  }
  C64SummaryLine(d, id.name, datalen, id.loader, e.pause);
  if (d.info != kPlay) return;
  e.cycle = d.cycle;
  if (d.id == 0x16)
    PlayC64ROMBlock(d.out, e);
  else
    PlayC64TurboBlock(d.out, e);
}

}  // namespace rlmdeck
