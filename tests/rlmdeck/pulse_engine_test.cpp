#include "rlmdeck/pulse_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "rlmdeck/c64_synth.h"
#include "shared/sound/voc_writer.h"
#include "support/run_program.h"
#include "support/voc_runs.h"

namespace rlmdeck {
namespace {

// An output stage writing to a VOC file in a fresh directory, read back as runs.
struct Capture {
  TempDir dir;
  OutputStage out;
  explicit Capture(int freq) {
    out.voc = 1;
    out.freq = freq;
    out.fout = dir.File("e.voc");
    InitVOC(out);
  }
  std::vector<VocRun> Finish() {
    StopVOC(out);
    return ReadVocRuns(out.fout);
  }
};

TEST(PulseEngine, ConvSBRoundsEachPulseToTheNearestSample) {
  struct Case {
    int freq, tstates, samples;
  } cases[] = {
      {44100, 2168, 27}, {44100, 667, 8}, {44100, 735, 9}, {44100, 885, 11}, {44100, 1710, 22},
      {30303, 2168, 19}, {30303, 667, 6}, {30303, 735, 6}, {30303, 885, 8},  {30303, 1710, 15},
      {1000, 885, 0},    {1000, 1750, 1}, {44100, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ConvSB(c.freq / kTStatesPerSecond, c.tstates), c.samples) << c.freq << " Hz, " << c.tstates;
}

// Sync pulses of 0 samples vanish without flipping the level; bit pulses of 0 samples flip it.
// The pause keeps its first millisecond at the level the data left, the rest is low.
TEST(PulseEngine, DataBlockZeroSamplePulsesAndPause) {
  Capture cap(1000);
  PulseEngine e;
  const uint8_t data[] = {0xA0};  // bits 1 0 1 of the 3 used
  e.pilot = 3;
  e.sb_pilot = 2;
  e.sb_sync1 = 0;
  e.sb_sync2 = 1;
  e.sb_bit0 = 0;
  e.sb_bit1 = 1;
  e.data = data;
  e.datalen = 1;
  e.lastbyte = 3;
  e.pause = 4;
  PlayDataBlock(cap.out, e);

  SquareWave want;
  for (int i = 0; i < 3; ++i) want.Pulse(2);
  want.Pulse(1);
  for (int bit : {1, 0, 1}) {
    want.Pulse(bit ? 1 : 0);
    want.Pulse(bit ? 1 : 0);
  }
  want.Hold(1);
  want.SetLevel(kLow);
  want.Hold(3);
  EXPECT_EQ(cap.Finish(), want.runs().runs());
  EXPECT_EQ(cap.out.amp, kLow);
}

// Bits past the eighth of the last byte are 0 bits; the last byte may send nothing at all.
TEST(PulseEngine, LastByteBitCounts) {
  for (int lastbyte : {0, 1, 8, 10}) {
    Capture cap(44100);
    PulseEngine e;
    const uint8_t data[] = {0x00, 0xFF};
    e.sb_bit0 = 3;
    e.sb_bit1 = 5;
    e.data = data;
    e.datalen = 2;
    e.lastbyte = lastbyte;
    PlayDataBlock(cap.out, e);
    SquareWave want;
    for (int i = 0; i < 16; ++i) want.Pulse(3);
    for (int i = 0; i < lastbyte; ++i) {
      want.Pulse(i < 8 ? 5 : 3);
      want.Pulse(i < 8 ? 5 : 3);
    }
    EXPECT_EQ(cap.Finish(), want.runs().runs()) << "lastbyte " << lastbyte;
  }
}

// The check bit is xortype XOR the bits sent, whatever the bit order; markers follow each byte.
TEST(C64Synth, ROMByteCheckBitAndMarkers) {
  struct Case {
    int endian, xortype, bits;
    uint8_t byte;
    int finish;
  } cases[] = {
      {0, 1, 8, 0x01, 0},    {0, 1, 8, 0x03, 1},    {1, 1, 8, 0x80, 0}, {1, 0, 8, 0x80, 1},
      {0, 0xFF, 8, 0x5A, 0}, {0, 2, 8, 0xFF, 0},    {0, 1, 3, 0x07, 1}, {1, 1, 3, 0xE0, 1},
      {0, 1, 0, 0xFF, 1},    {0, 1, 10, 0xFF, 1},
  };
  for (const Case& c : cases) {
    Capture cap(44100);
    PulseEngine e;
    e.sb_bit0_f = 2;
    e.sb_bit0_s = 3;
    e.sb_bit1_f = 4;
    e.sb_bit1_s = 0;  // skipped
    e.sb_finishbyte_f = 6;
    e.sb_finishbyte_s = 7;
    e.sb_finishdata_f = 0;
    e.sb_finishdata_s = 9;
    e.endian = c.endian;
    e.xortype = c.xortype;
    e.bitcount = c.bits;
    PlayC64ROMByte(cap.out, e, c.byte, c.finish);

    SquareWave want;
    auto bit = [&](int b) {
      if (b) {
        want.C64Pulse(4);
      } else {
        want.C64Pulse(2);
        want.C64Pulse(3);
      }
    };
    int parity = c.xortype;
    for (int i = 0; i < c.bits; ++i) {
      int b = i >= 8 ? 0 : c.endian == 0 ? (c.byte >> i) & 1 : (c.byte >> (7 - i)) & 1;
      bit(b);
      parity ^= b;
    }
    if (c.xortype != 0xFF) bit(parity != 0);
    if (c.finish) {
      want.C64Pulse(9);
    } else {
      want.C64Pulse(6);
      want.C64Pulse(7);
    }
    EXPECT_EQ(cap.Finish(), want.runs().runs())
        << "endian " << c.endian << " xortype " << c.xortype << " byte " << int(c.byte);
    EXPECT_EQ(cap.out.amp, kLow);
  }
}

// Long blocks copy their bytes from per-value sample patterns; the signal must be the one the
// byte-by-byte generators make, also where the samples cross the 65535-sample block border,
// for a last byte of fewer bits, an inverted signal and a block starting at the high level.
TEST(PulseEngine, LongBlocksMatchByteByByteGeneration) {
  std::vector<uint8_t> data(3000);
  uint32_t x = 2463534242u;
  for (uint8_t& b : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  const int n = static_cast<int>(data.size());
  enum Kind { kStandard, kRom, kTurbo };
  struct Case {
    Kind kind;
    int upside_down, start_level;
  } cases[] = {{kStandard, 0, kLow}, {kStandard, 1, kHigh}, {kRom, 0, kLow}, {kRom, 1, kLow},
               {kTurbo, 0, kLow},    {kTurbo, 1, kLow}};
  for (const Case& c : cases) {
    auto setup = [&](PulseEngine& e) {
      e.cycle = 8000 / kTStatesPerSecond;
      e.sb_bit0 = 3;
      e.sb_bit1 = 6;
      e.lastbyte = 3;
      e.endian = 0;
      e.xortype = 1;
      // C64 fields in T-states, converted by the block generators.
      e.sb_bit0_f = e.sb_bit1_s = 1000;
      e.sb_bit0_s = e.sb_bit1_f = 1500;
      e.sb_finishbyte_f = e.sb_finishdata_f = 2000;
      e.sb_finishbyte_s = 1500;
      e.sb_finishdata_s = 1000;
      if (c.kind == kTurbo) {
        e.sb_bit0 = 1000;
        e.sb_bit1 = 1500;
        e.add_bit = 0x05;
      }
    };
    Capture whole(8000), bytes(8000);
    whole.out.upside_down = bytes.out.upside_down = c.upside_down;
    whole.out.amp = bytes.out.amp = c.start_level;
    PulseEngine e, f;
    setup(e);
    setup(f);
    e.data = data.data();
    e.datalen = n;
    if (c.kind == kStandard) {
      PlayDataBlock(whole.out, e);
      // In pieces too short for patterns: every byte generated on its own.
      for (int at = 0; at < n; at += 500) {
        f.data = data.data() + at;
        f.datalen = std::min(500, n - at);
        f.lastbyte = at + 500 >= n ? 3 : 8;
        PlayDataBlock(bytes.out, f);
      }
    } else {
      if (c.kind == kRom) {
        PlayC64ROMBlock(whole.out, e);
        f.sb_bit0_f = f.sb_bit1_s = ConvSB(e.cycle, 1000);
        f.sb_bit0_s = f.sb_bit1_f = f.sb_finishbyte_s = ConvSB(e.cycle, 1500);
        f.sb_finishbyte_f = f.sb_finishdata_f = ConvSB(e.cycle, 2000);
        f.sb_finishdata_s = ConvSB(e.cycle, 1000);
      } else {
        PlayC64TurboBlock(whole.out, e);
        f.sb_bit0 = ConvSB(e.cycle, 1000);
        f.sb_bit1 = ConvSB(e.cycle, 1500);
      }
      bytes.out.amp = kLow;
      for (int i = 0; i < n; ++i) {
        f.bitcount = i == n - 1 ? 3 : 8;
        if (c.kind == kRom)
          PlayC64ROMByte(bytes.out, f, data[i], i == n - 1);
        else
          PlayC64TurboByte(bytes.out, f, data[i]);
      }
    }
    EXPECT_GT(whole.out.emitted, 65535u);
    EXPECT_EQ(whole.out.emitted, bytes.out.emitted) << "kind " << c.kind;
    EXPECT_EQ(whole.Finish(), bytes.Finish()) << "kind " << c.kind << " upside down " << c.upside_down;
    EXPECT_EQ(e.sb_bit, f.sb_bit);
    EXPECT_EQ(e.xorvalue, f.xorvalue);
  }
}

// A long block whose pulses are all of 0 samples writes nothing and leaves the level alone
// (its byte patterns are empty).
TEST(PulseEngine, LongBlockOfEmptyPulses) {
  Capture cap(1000);
  const std::vector<uint8_t> data(600, 0x5A);
  PulseEngine e;
  e.data = data.data();
  e.datalen = static_cast<int>(data.size());
  e.lastbyte = 8;
  PlayDataBlock(cap.out, e);
  EXPECT_EQ(cap.out.emitted, 0u);
  EXPECT_EQ(cap.out.amp, kLow);
  EXPECT_TRUE(cap.Finish().empty());
}

TEST(C64Synth, TurboByteAdditionalBits) {
  struct Case {
    uint8_t add_bit;
    int before, after, value;
  } cases[] = {
      {0x00, 0, 0, 0}, {0x01, 1, 0, 0}, {0x0B, 3, 0, 1}, {0x06, 0, 2, 0}, {0xFD, 0, 1, 1}, {0x0C, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Capture cap(44100);
    PulseEngine e;
    e.sb_bit0 = 2;
    e.sb_bit1 = 5;
    e.add_bit = c.add_bit;
    e.endian = 1;
    e.bitcount = 8;
    PlayC64TurboByte(cap.out, e, 0xC1);
    SquareWave want;
    for (int i = 0; i < c.before; ++i) want.C64Pulse(c.value ? 5 : 2);
    for (int b : {1, 1, 0, 0, 0, 0, 0, 1}) want.C64Pulse(b ? 5 : 2);
    for (int i = 0; i < c.after; ++i) want.C64Pulse(c.value ? 5 : 2);
    EXPECT_EQ(cap.Finish(), want.runs().runs()) << "add_bit " << int(c.add_bit);
  }
}

}  // namespace
}  // namespace rlmdeck
