// The data blocks of an image (ids 0x10 to 0x15): reading their fields into the pulse engine,
// their one-line texts and extensive entries, and their signal.
#include <string>

#include "rlmdeck/handlers.h"
#include "rlmdeck/identify.h"
#include "rlmdeck/pulse_engine.h"
#include "rlmdeck/report.h"
#include "shared/formats/block_checksum.h"
#include "shared/formats/byte_fields.h"
#include "shared/run/console_text.h"

namespace rlmdeck {
namespace {

// The standard timings of block 0x10, in T-states.
constexpr int kStdPilot = 2168;
constexpr int kStdSync1 = 667;
constexpr int kStdSync2 = 735;
constexpr int kStdBit0 = 885;
constexpr int kStdBit1 = 1710;
constexpr int kHeaderPilotPulses = 8064;
constexpr int kDataPilotPulses = 3220;

// Speed in percent of the standard 1-bit pulse; 0 for a pulse of 0 T-states.
int Speed(int bit1) { return bit1 == 0 ? 0 : static_cast<int>(1710.0 / bit1 * 100.0); }

// Original sampling rate of a direct recording, rounded; 0 for 0 T-states per sample.
int OriginalFreq(int tstates) { return tstates == 0 ? 0 : static_cast<int>(kTStatesPerSecond / tstates + 0.5); }

// The length, flag and checksum lines of an extensive data-block entry. A block without data
// bytes has neither a flag byte nor a checksum byte, which the lines say in words.
void LengthFlagChecksum(Deck& d, const uint8_t* data, int len, bool checksum) {
  NumberLine(d, "                Length: ", len, " bytes\n");
  FlagLine(d, data, len);
  if (len == 0) {
    if (checksum) writeout(d, "              CheckSum:  None\n");
    return;
  }
  if (checksum) {
    Piece p(d);
    p << "              CheckSum: ";
    p.Dec(data[len - 1], 5) << " ($";
    p.Hex2(data[len - 1]) << ") - " << GetCheckSum(data, len) << "\n";
    p.Write();
  }
}

void PauseLine(Deck& d, int pause) {
  d.line += 1;
  NumberLine(d, "     Pause after block: ", pause, " milliseconds\n\n");
}

// Block 0x10: standard timings, the long pilot for a header (flag byte 0).
void StandardData(Deck& d) {
  PulseEngine& e = d.engine;
  e.pause = Get2(d.data);
  e.datalen = Get2(d.data + 2);
  e.data = d.data + 4;
  bool header = e.datalen > 0 && e.data[0] == 0;
  e.pilot = header ? kHeaderPilotPulses : kDataPilotPulses;
  e.sb_pilot = ConvSB(d.cycle, kStdPilot);
  e.sb_sync1 = ConvSB(d.cycle, kStdSync1);
  e.sb_sync2 = ConvSB(d.cycle, kStdSync2);
  e.sb_bit0 = ConvSB(d.cycle, kStdBit0);
  e.sb_bit1 = ConvSB(d.cycle, kStdBit1);
  e.lastbyte = 8;
  if (d.info != kFullInfo) return;
  {
    Piece p(d);
    p.Title() << " - " << Identify(d, e.datalen, e.data, 1) << "\n";
    p.Write();
  }
  LengthFlagChecksum(d, e.data, e.datalen, true);
  PauseLine(d, e.pause);
}

// Block 0x11: every timing from the block.
void CustomData(Deck& d) {
  PulseEngine& e = d.engine;
  const uint8_t* b = d.data;
  int pilot = Get2(b), sync1 = Get2(b + 2), sync2 = Get2(b + 4), bit0 = Get2(b + 6), bit1 = Get2(b + 8);
  e.pilot = Get2(b + 10);
  e.lastbyte = b[12];
  e.pause = Get2(b + 13);
  e.datalen = Get3(b + 15);
  e.data = b + 18;
  e.sb_pilot = ConvSB(d.cycle, pilot);
  e.sb_sync1 = ConvSB(d.cycle, sync1);
  e.sb_sync2 = ConvSB(d.cycle, sync2);
  e.sb_bit0 = ConvSB(d.cycle, bit0);
  e.sb_bit1 = ConvSB(d.cycle, bit1);
  e.speed = Speed(bit1);
  if (d.info != kFullInfo) return;
  {
    Piece p(d);
    p.Title() << " - " << Identify(d, e.datalen, e.data, 1) << "\n";
    p.Write();
  }
  LengthFlagChecksum(d, e.data, e.datalen, d.cpc == 0);
  NumberLine(d, "           Pilot pulse: ", pilot, " T-States\n");
  NumberLine(d, "          Pilot length: ", e.pilot, " pulses\n");
  NumberLine(d, "      Sync first pulse: ", sync1, " T-States\n");
  NumberLine(d, "     Sync second pulse: ", sync2, " T-States\n");
  NumberLine(d, "           Bit-0 pulse: ", bit0, " T-States\n");
  NumberLine(d, "           Bit-1 pulse: ", bit1, " T-States\n");
  NumberLine(d, "        Last byte used: ", e.lastbyte, " bits\n");
  PauseLine(d, e.pause);
}

// Block 0x12: a tone of equal pulses, emitted here.
void PureTone(Deck& d) {
  PulseEngine& e = d.engine;
  int len = Get2(d.data);
  e.pilot = Get2(d.data + 2);
  e.sb_pilot = ConvSB(d.cycle, len);
  if (d.info == kFullInfo) {
    writeout(d, EntryTitle(d) + "\n");
    writeout(d, Format("          Pulse length: %5d T-States\n", len));
    d.line += 1;
    writeout(d, Format("           Tone length: %5d pulses\n\n", e.pilot));
    return;
  }
  ShortLine(d, Format("    Pure Tone             Length: %5d\n", e.pilot));
  if (d.info == kPlay) PlayPureTone(d.out, e);
}

// Block 0x13: a sequence of pulses of their own lengths, emitted here.
void PulseSequence(Deck& d) {
  int count = d.data[0];
  if (d.info == kFullInfo) {
    writeout(d, EntryTitle(d) + "\n");
    d.line += 1;
    writeout(d, Format("      Number of Pulses: %5d\n\n", count));
    return;
  }
  ShortLine(d, Format("    Sequence of Pulses    Length: %5d\n", count));
  if (d.info == kPlay) {
    d.engine.cycle = d.cycle;
    PlayPulseSequence(d.out, d.engine, d.data + 1, count);
  }
}

// Block 0x14: data bits only, no pilot and no sync pulses.
void PureData(Deck& d) {
  PulseEngine& e = d.engine;
  const uint8_t* b = d.data;
  int bit0 = Get2(b), bit1 = Get2(b + 2);
  e.lastbyte = b[4];
  e.pause = Get2(b + 5);
  e.datalen = Get3(b + 7);
  e.data = b + 10;
  e.pilot = 0;
  e.sb_pilot = 0;
  e.sb_sync1 = 0;
  e.sb_sync2 = 0;
  e.sb_bit0 = ConvSB(d.cycle, bit0);
  e.sb_bit1 = ConvSB(d.cycle, bit1);
  e.speed = Speed(bit1);
  if (d.info != kFullInfo) return;
  {
    Piece p(d);
    p.Title() << "\n";
    p.Write();
  }
  LengthFlagChecksum(d, e.data, e.datalen, true);
  NumberLine(d, "           Bit-0 pulse: ", bit0, " T-States\n");
  NumberLine(d, "           Bit-1 pulse: ", bit1, " T-States\n");
  NumberLine(d, "        Last byte used: ", e.lastbyte, " bits\n");
  PauseLine(d, e.pause);
}

// Block 0x15: one bit per recorded sample, emitted here.
void DirectRecording(Deck& d) {
  PulseEngine& e = d.engine;
  const uint8_t* b = d.data;
  int tstates = Get2(b);
  e.pause = Get2(b + 2);
  e.lastbyte = b[4];
  e.datalen = Get3(b + 5);
  e.data = b + 8;
  if (d.info == kFullInfo) {
    writeout(d, EntryTitle(d) + "\n");
    writeout(d, Format("                Length:%6d bytes\n", e.datalen));
    writeout(d, Format("    Original Frequency: %5d T-States/Sample (%5d Hz)\n", tstates, OriginalFreq(tstates)));
    writeout(d, Format("        Last byte used: %5d samples\n", e.lastbyte));
    PauseLine(d, e.pause);
    return;
  }
  ShortLine(d, Format("    Direct Recording      Length:%6d  Original Freq.: %5d Hz\n", e.datalen,
                      OriginalFreq(tstates)));
  if (d.info != kPlay) return;
  e.sb_pulse = ConvSB(d.cycle, tstates);
  if (e.sb_pulse == 0) e.sb_pulse = 1;
  PlayDirectRecording(d.out, e);
}

}  // namespace

void DataBlock(Deck& d) {
  switch (d.id) {
    case 0x10: StandardData(d); break;
    case 0x11: CustomData(d); break;
    case 0x12: PureTone(d); break;
    case 0x13: PulseSequence(d); break;
    case 0x14: PureData(d); break;
    case 0x15: DirectRecording(d); break;
    default: UnknownBlock(d); break;
  }
}

void GenerateDataBlock(Deck& d) {
  PulseEngine& e = d.engine;
  if (d.draw) {
    Piece p(d);
    if (d.id == 0x14)
      p << "    Pure Data           ";
    else
      p << Identify(d, e.datalen, e.data, 0);
    p << "  Length:";
    p.Dec(e.datalen, 6) << "  ";
    if (d.id == 0x10) {
      p << "Normal Speed";
    } else {
      p << " Speed: ";
      p.Dec(e.speed, 3) << "%";
    }
    p << " ";
    p.Pause(e.pause) << "\n";
    p.Show();
  }
  if (d.info == kPlay) PlayDataBlock(d.out, e);
}

}  // namespace rlmdeck
