/*
 * Records synthetic turbo tapes, decodes them and compares the resulting blocks and printed lines
 * with what was recorded. Cases() supplies a pair of records per loader setup, and
 * DecodeTwoBlocksEach runs them both as TAP pulses and as VOC samples. The later tests use short
 * records to probe one rule at a time: the bit threshold, rejected lead-ins and headers, a gap
 * inside data, a wrong checksum and a misaligned start. In the tests that decode a tape, Select
 * must set the loaders on a fresh Grab before Convert runs.
 */
#include "rlmgrab/turbo_loaders.h"

#include <functional>

#include "grab_harness.h"

using namespace grabtest;
using rlmgrab::Grab;

namespace {

Bytes Countdown() { return {8, 7, 6, 5, 4, 3, 2, 1}; }

Bytes KettleSequence() {
  // The counter is an int because a uint8_t would wrap from 0xFF to 0 and the loop would never
  // end. The result is 155 bytes, so after a sync byte at index 0 the sequence fills indexes 1 to
  // 155.
  Bytes b;
  for (int v = 0x65; v <= 0xFF; ++v) b.push_back(static_cast<uint8_t>(v));
  return b;
}

// Lengths of a whole 0 wave and a whole 1 wave, in cycles at 3500000 a second. Blocks store half
// waves instead, so 852 and 1192 here come back as 426 and 596.
const TurboFormat kStt{852, 1192, true};
const TurboFormat kFast{1022, 1846, true};
const TurboFormat kKettle{768, 1052, true};
const TurboFormat kRain{1534, 2018, true};

// One loader, two blocks: what is recorded and what must come back.
struct LoaderCase {
  const char* name;
  std::vector<int32_t> loaders;  // the LoaderTypes selected
  TurboFormat format;
  uint8_t leadin;
  // Both records go out with the format and lead-in byte above, except in the Zoids case, where
  // the test switches to kFast and 0x40 for the second.
  Bytes first, second;  // the block records, sync byte first
  int zero, one;        // written half waves
  std::string line1, line2;
};

std::vector<LoaderCase> Cases() {
  // The end address is inclusive: 0x0801 to 0x0828 is 40 bytes, the payload size of the data
  // record that follows. That record carries no addresses, so its length has to come from this
  // header.
  const Bytes sttHead = Cat({{0x09}, Countdown(), {0x01}, Le16(0x0801), Le16(0x0828), {0x00},
                             Text("TURBO GAME", 16), {0x00}});
  const Bytes sttData = Cat({{0x09}, Countdown(), {0x00}, Payload(40, 3)});
  const Bytes b180 = Cat({{0x5A}, Le16(0x1000), Le16(0x101F), Payload(32, 5)});
  const Bytes b720 = Cat({{0xFF}, Text("SKATE OR DIE", 16), Le16(0x2000), Le16(0x2013), Payload(20, 9)});
  const Bytes ace = Cat({{0xFF}, Le16(0x3000), Le16(0x3009), Text("ACES HIGH", 10), Bytes(6, 0x11),
                         Payload(10, 1)});
  // Here the end address is one past the last byte: 0x400F - 0x4000 is 15, the payload size. With
  // 9 bytes before the payload the record is 24 long, as the expected line says.
  const Bytes erebus = Cat({{0x50}, {0x42}, Le16(0x4000), Le16(0x400F), Bytes{1, 2, 3},
                            Payload(15, 7)});
  // The byte after the sequence, 0x07, lands at index 156. In all 1 + 155 + 1 + 4 + 6 + 25 = 192
  // bytes, with an inclusive end address.
  const Bytes kettle = Cat({{0x64}, KettleSequence(), {0x07}, Le16(0x5000), Le16(0x5018),
                            Bytes(6, 0x22), Payload(25, 2)});
  // The end address is exclusive, as for Erebus: 0x1000 to 0x1010 is 16 bytes.
  const Bytes zoids = Cat({{0x09}, Countdown(), {0x05}, Le16(0x1000), Le16(0x1010), Payload(16, 4)});
  // The checksum mark is expected only on some lines; the turbo header, 720 and Zoids lines have
  // blanks in its place. The second line of a pair never shows a pause, although the block itself
  // stores one.
  const std::string good = "C" + kGood + " ";
  return {
      {"Standard Turbo Tape", {rlmgrab::kStt}, kStt, 0x02, sttHead, sttData, 426, 596,
       "Turbo Head:TURBO GAME       Len:   32 Plt:   30 Trl:---- Blk:--- M    Pa: 0.750",
       "Turbo --------------------- Len:   50 Plt:   30 Trl:---- Blk:--- M " + good},
      {"180", {rlmgrab::k180}, kFast, 0x40, b180, b180, 511, 923,
       "180   --------------------- Len:   37 Plt:   30 Trl:---- Blk:--- M " + good + "Pa: 0.750",
       "180   --------------------- Len:   37 Plt:   30 Trl:---- Blk:--- M " + good},
      {"720 Degrees", {rlmgrab::k720}, kFast, 0x20, b720, b720, 511, 923,
       "720   Data:SKATE OR DIE     Len:   41 Plt:   30 Trl:---- Blk:--- M    Pa: 0.750",
       "720   Data:SKATE OR DIE     Len:   41 Plt:   30 Trl:---- Blk:--- M    "},
      {"Ace of Aces", {rlmgrab::kAce}, kFast, 0x80, ace, ace, 511, 923,
       "Ace   Data:ACES HIGH        Len:   31 Plt:   30 Trl:---- Blk:--- M " + good + "Pa: 0.750",
       "Ace   Data:ACES HIGH        Len:   31 Plt:   30 Trl:---- Blk:--- M " + good},
      {"Erebus", {rlmgrab::kErebus}, kFast, 0xAA, erebus, erebus, 511, 923,
       "Erbus --------------------- Len:   24 Plt:   30 Trl:---- Blk:--- M " + good + "Pa: 0.750",
       "Erbus --------------------- Len:   24 Plt:   30 Trl:---- Blk:--- M " + good},
      {"Kettle", {rlmgrab::kKettle}, kKettle, 0x63, kettle, kettle, 384, 526,
       "Kettl --------------------- Len:  192 Plt:   30 Trl:---- Blk:--- M " + good + "Pa: 0.750",
       "Kettl --------------------- Len:  192 Plt:   30 Trl:---- Blk:--- M " + good},
      {"Rainbird", {rlmgrab::kRainbird}, kRain, 0x63, kettle, kettle, 767, 1009,
       "Rainb --------------------- Len:  192 Plt:   30 Trl:---- Blk:--- M " + good + "Pa: 0.750",
       "Rainb --------------------- Len:  192 Plt:   30 Trl:---- Blk:--- M " + good},
      {"Zoids, then 180", {rlmgrab::kZoids, rlmgrab::k180}, kStt, 0x02, zoids, b180, 426, 596,
       "Zoids --------------------- Len:   30 Plt:   30 Trl:---- Blk:--- M    Pa: 0.750",
       "180   --------------------- Len:   37 Plt:   30 Trl:---- Blk:--- M " + good},
  };
}

}  // namespace

TEST(TurboLoaders, DecodeTwoBlocksEach) {
  for (const LoaderCase& c : Cases()) {
    // Rate 0 stands for TAP pulses, any other value for sampled sound. Both must give the same
    // bytes, timings and text.
    for (int rate : {0, 44100}) {
      SCOPED_TRACE(std::string(c.name) + (rate ? " VOC" : " TAP"));
      C64Tape t;
      t.Gap(0.2 * 3500000).TurboBlock(c.format, c.leadin, 30, c.first).Gap(0.75 * 3500000);
      // Only the mixed case pairs these two sync bytes, so they are enough to tell when the second
      // block needs its own format.
      const bool zoids = c.first[0] == 0x09 && c.second[0] == 0x5A;
      t.TurboBlock(zoids ? kFast : c.format, zoids ? 0x40 : c.leadin, 30, c.second)
          .Gap(1.0 * 3500000);
      Grab g;
      Select(g, c.loaders);
      Decoded d = Convert(g, t, rate);
      ASSERT_EQ(d.blocks.size(), 2u) << d.out;
      for (int i = 0; i < 2; ++i) {
        const ImageBlock& b = d.blocks[i];
        const Bytes& want = i == 0 ? c.first : c.second;
        ASSERT_EQ(b.id, 0x17);
        EXPECT_EQ(b.Data(), want) << i;
        // The length field counts 0x12 bytes on top of the record: a 37-byte record gives 18 + 37
        // = 55.
        EXPECT_EQ(Get4u(&b.body[0]), 0x12 + want.size());
        EXPECT_EQ(b.F2(0x09), 30) << "leadinlen";
        EXPECT_EQ(b.F1(0x0C), 8);
        EXPECT_EQ(b.F1(0x0D), 1);
        EXPECT_EQ(b.F1(0x08), 0);
        EXPECT_EQ(b.F2(0x0E), 0);
      }
      const ImageBlock& b0 = d.blocks[0];
      // Timings and lead-in byte are compared for the first block only, since the second block of
      // the mixed case is recorded with others.
      EXPECT_EQ(b0.F2(0x04), c.zero);
      EXPECT_EQ(b0.F2(0x06), c.one);
      EXPECT_EQ(b0.F1(0x0B), c.leadin);
      // 0.75 * 3500000 cycles at 3500 a millisecond is 750; one millisecond of slack covers
      // rounding.
      EXPECT_NEAR(b0.F2(0x11), 750, 1);
      EXPECT_NEAR(d.blocks[1].F2(0x11), 1000, 1);  // the gap up to the end of the input
      const std::vector<std::string> lines = Lines(d.out);
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(lines[0], c.line1);
      EXPECT_EQ(lines[1], c.line2);
    }
  }
}

// The threshold is the midpoint, (852 + 1192) / 2 = 1022, and a wave equal to it is still a 0.
// Overflow starts above twice the 1 wave, 2 * 1192 = 2384, and such a wave still returns a 1 bit.
TEST(TurboLoaders, BitThresholdAndGap) {
  Grab g;
  g.bittresh = 1022;
  EXPECT_EQ(rlmgrab::GetTurboTapeBit(g, 1022, 852, 1192), 0);
  EXPECT_EQ(rlmgrab::GetTurboTapeBit(g, 1023, 852, 1192), 1);
  EXPECT_EQ(rlmgrab::GetTurboTapeBit(g, 2384, 852, 1192), 1);
  EXPECT_EQ(g.overflow, 0);
  EXPECT_EQ(rlmgrab::GetTurboTapeBit(g, 2385, 852, 1192), 1);
  EXPECT_EQ(g.overflow, 1);
}

TEST(TurboLoaders, RejectedBlocks) {
  const Bytes sttHead = Cat({{0x09}, Countdown(), {0x01}, Le16(0x0801), Le16(0x0804), {0x00},
                             Text("H", 16), {0x00}});
  const Bytes good180 = Cat({{0x5A}, Le16(0x1000), Le16(0x1003), Payload(4, 5)});
  const Bytes back180 = Cat({{0x5A}, Le16(0x1003), Le16(0x1000), Payload(4, 5)});
  const Bytes goodKettle = Cat({{0x64}, KettleSequence(), {0x07}, Le16(0x5000), Le16(0x5003),
                                Bytes(6, 0), Payload(4, 2)});
  Bytes kettleBad = goodKettle;
  // Index 100 lies inside the counting sequence, so 0xC8 becomes 0xD8 there.
  kettleBad[100] ^= 0x10;
  Bytes kettle0 = goodKettle;
  // Index 156 is the byte right after the sequence; the sequence itself stays intact.
  kettle0[156] = 0;
  struct Case {
    const char* name;
    std::vector<int32_t> loaders;  // the LoaderTypes selected
    TurboFormat format;
    uint8_t leadin;
    int leadin_count;
    Bytes good, rejected;
    bool pilot_rejected;  // rejected by the lead-in search, before the waiting block is written
  } cases[] = {
      {"lead-in of 4 bytes", {rlmgrab::kStt}, kStt, 0x02, 4, sttHead, sttHead, true},
      {"wrong sync byte", {rlmgrab::k180}, kFast, 0x40, 30, good180,
       Cat({{0x5B}, Bytes(good180.begin() + 1, good180.end())}), true},
      {"end below start", {rlmgrab::k180}, kFast, 0x40, 30, good180, back180, false},
      {"Kettle sequence broken", {rlmgrab::kKettle}, kKettle, 0x63, 30, goodKettle,
       kettleBad, false},
      {"Kettle byte after the sequence 0", {rlmgrab::kKettle}, kKettle, 0x63, 30,
       goodKettle, kettle0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A good block, a gap, the rejected block, a gap, the good block again.
    C64Tape rejected;
    // Built on a tape of its own so that total() gives the length of this block alone, which the
    // expected pause needs.
    rejected.TurboBlock(c.format, c.leadin, c.leadin_count, c.rejected);
    C64Tape t;
    t.TurboBlock(c.format, c.leadin, 30, c.good).Gap(0.5 * 3500000).Append(rejected);
    t.Gap(0.5 * 3500000).TurboBlock(c.format, c.leadin, 30, c.good).Gap(0.1 * 3500000);
    Grab g;
    Select(g, c.loaders);
    Decoded d = Convert(g, t);
    // The third block on the tape must be found too, so a rejection may not stop the decoding or
    // swallow the next pilot.
    ASSERT_EQ(d.blocks.size(), 2u) << d.out;
    EXPECT_EQ(d.blocks[0].Data(), c.good);
    EXPECT_EQ(d.blocks[1].Data(), c.good);
    // A lead-in the search rejects is gap of the block before; a block rejected after its
    // pilot was found ends that pause at its pilot.
    const double pause = c.pilot_rejected ? (1.0 * 3500000 + rejected.total()) / 3500 : 500;
    EXPECT_NEAR(d.blocks[0].F2(0x11), pause, 1.5);
  }
}

TEST(TurboLoaders, BlocksThatNeedTheirHeader) {
  // A Standard Turbo Tape data block before any header has no length; a Zoids block needs
  // an id byte other than 0.
  const Bytes sttData = Cat({{0x09}, Countdown(), {0x00}, Payload(4, 1)});
  const Bytes zoids0 = Cat({{0x09}, Countdown(), {0x00}, Le16(0x1000), Le16(0x1004), Payload(4, 4)});
  const Bytes zoids3 = Cat({{0x09}, Countdown(), {0x03}, Le16(0x1000), Le16(0x1004), Payload(4, 4)});
  C64Tape stt;
  stt.TurboBlock(kStt, 0x02, 30, sttData).Gap(3500000);
  Grab g1;
  Select(g1, {rlmgrab::kStt});
  EXPECT_EQ(Convert(g1, stt).decoded, 0);
  C64Tape zoids;
  // The two records differ only in the id byte, so that alone decides which one is kept.
  zoids.TurboBlock(kStt, 0x02, 30, zoids0).Gap(3500000).TurboBlock(kStt, 0x02, 30, zoids3);
  zoids.Gap(3500000);
  Grab g2;
  Select(g2, {rlmgrab::kZoids});
  Decoded d = Convert(g2, zoids);
  ASSERT_EQ(d.blocks.size(), 1u);
  EXPECT_EQ(d.blocks[0].Data(), zoids3);
}

TEST(TurboLoaders, GapInsideTheDataEndsTheRun) {
  const Bytes block = Cat({{0x5A}, Le16(0x1000), Le16(0x1013), Payload(20, 5)});
  C64Tape t;
  // The first 12 bytes are the sync byte, four address bytes and 7 of the 20 payload bytes.
  t.TurboBlock(kFast, 0x40, 30, Bytes(block.begin(), block.begin() + 12));
  // 4000 is above 2 * 1846 = 3692, twice the 1 wave, so it counts as a gap.
  t.Wave(4000);  // a gap in the middle of a byte: that byte ends the run
  t.TurboBytes(kFast, Bytes(block.begin() + 12, block.end())).Gap(3500000);
  Grab g;
  Select(g, {rlmgrab::k180});
  Decoded d = Convert(g, t);
  ASSERT_GE(d.blocks.size(), 1u);
  const Bytes data = d.blocks[0].Data();
  ASSERT_EQ(data.size(), 13u);
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 12), Bytes(block.begin(), block.begin() + 12));
  EXPECT_EQ(data[12], 0x80);  // the gap wave is a 1 bit, the rest of that byte is not read
  // Forty characters reach just past the length, leaving the rest of the line unchecked.
  EXPECT_EQ(Lines(d.out)[0].substr(0, 40), "180   --------------------- Len:   13 Pl");
}

TEST(TurboLoaders, WrongChecksumOnlyChangesTheMark) {
  Bytes block = Cat({{0x5A}, Le16(0x1000), Le16(0x1003), Payload(4, 5)});
  // Flipping a bit of the last byte spoils the checksum but not the length, so the block must
  // still be kept as recorded.
  block.back() ^= 1;
  C64Tape t;
  t.TurboBlock(kFast, 0x40, 30, block).Gap(3500000);
  Grab g;
  Select(g, {rlmgrab::k180});
  Decoded d = Convert(g, t);
  ASSERT_EQ(d.blocks.size(), 1u);
  EXPECT_EQ(d.blocks[0].Data(), block);
  EXPECT_TRUE(Lines(d.out)[0].ends_with("M C" + kBad + " ")) << Lines(d.out)[0];
}

TEST(TurboLoaders, LeadInFoundInTheMiddleOfTheSignal) {
  // Stray bits right before the lead-in: the search slides over them one wave at a time.
  const Bytes block = Cat({{0x5A}, Le16(0x1000), Le16(0x1003), Payload(4, 5)});
  // One to nine stray waves cover every bit offset within a byte, plus a whole byte and one more.
  for (int stray = 1; stray <= 9; ++stray) {
    C64Tape t;
    for (int i = 0; i < stray; ++i) t.Wave(i % 2 ? kFast.bit1 : kFast.bit0);
    t.TurboBlock(kFast, 0x40, 6, block).Gap(3500000);
    Grab g;
    Select(g, {rlmgrab::k180});
    Decoded d = Convert(g, t);
    ASSERT_EQ(d.blocks.size(), 1u) << stray;
    EXPECT_EQ(d.blocks[0].Data(), block) << stray;
    // Stray waves must not be counted as lead-in: exactly the 6 bytes recorded are reported.
    EXPECT_EQ(d.blocks[0].F2(0x09), 6) << stray;
  }
}
