/*
 * Builds ROM-format signals wave by wave and checks what the ROM loader makes of them, on two
 * levels. Most tests send a tape through the harness's Convert and read the resulting blocks back
 * by field offset, some with the report line as well. The others call single loader steps on a
 * stream with one sample per T-state, where lengths can be cut or compared exactly. Those steps
 * share the read position in Grab: each one goes on where the last stopped, so pilot, sync and
 * data have to be called in that order.
 */
#include "rlmgrab/rom_loader.h"

#include "grab_harness.h"
#include "rlmgrab/wave_stream.h"

using namespace grabtest;

namespace {

// 11 bytes, which is why the headers give 0x080C as the end: 0x0801 + 11. A change of length has
// to be carried into the headers and the expected Len: 21.
const std::vector<uint8_t> kPayload = {0x01, 0x08, 0x0B, 0x08, 0x0A, 0x00, 0x9E, 0x32, 0x30, 0x36, 0x31};

// A tape as the C64 saves a program: header twice, program twice, with gaps.
C64Tape RomProgram(int pilot = 200) {
  C64Tape t;
  t.Gap(3.0 * 3500000);
  t.RomCopy(RomHeaderBytes(true, 1, 0x0801, 0x080C, "GAME"), pilot, 0);
  t.Gap(0.5 * 3500000);  // the second copy follows its short pilot
  t.RomCopy(RomHeaderBytes(false, 1, 0x0801, 0x080C, "GAME"), pilot, 79);
  t.Gap(2.5 * 3500000);
  t.RomCopy(RomDataBytes(true, kPayload), pilot, 0);
  t.Gap(0.3 * 3500000);
  t.RomCopy(RomDataBytes(false, kPayload), pilot, 79);
  t.Gap(1.0 * 3500000);
  return t;
}

}  // namespace

TEST(RomLoader, DecodesAProgramTapeIntoFourBlocks) {
  // Rate 0 feeds the tape as TAP pulses, the other two as samplings at that rate.
  for (int rate : {0, 44100, 22050}) {
    SCOPED_TRACE(rate);
    rlmgrab::Grab g;
    Decoded d = Convert(g, RomProgram(), rate);
    ASSERT_EQ(d.decoded, 4);
    ASSERT_EQ(d.blocks.size(), 4u);
    const std::vector<uint8_t> expected[] = {
        RomHeaderBytes(true, 1, 0x0801, 0x080C, "GAME"), RomHeaderBytes(false, 1, 0x0801, 0x080C, "GAME"),
        RomDataBytes(true, kPayload), RomDataBytes(false, kPayload)};
    const int trailing[] = {0, 79, 0, 79};
    for (int i = 0; i < 4; ++i) {
      const ImageBlock& b = d.blocks[i];
      ASSERT_EQ(b.id, 0x16);
      EXPECT_EQ(b.Data(), expected[i]) << i;
      // The length at the start of the body counts 0x24 bytes of fields plus the data: 36 + 202 =
      // 238 for a header copy, 36 + 21 = 57 for a program copy.
      EXPECT_EQ(Get4u(&b.body[0]), 0x24 + expected[i].size());
      EXPECT_EQ(b.F2(0x06), 200) << "pilotlen " << i;
      EXPECT_EQ(b.F2(0x1F), trailing[i]) << "trailinglen " << i;
      // Half-wave lengths in T-states: 616, 896 and 1176 are half of the 1232, 1792 and 2352 waves
      // used further down. They are the nominal values, not measured ones, so they must match
      // exactly at every rate.
      const int fixed[][2] = {{0x04, 616},  {0x08, 1176}, {0x0A, 896},  {0x0C, 616},
                              {0x0E, 896},  {0x10, 896},  {0x12, 616},  {0x15, 1176},
                              {0x17, 896},  {0x19, 1176}, {0x1B, 616},  {0x1D, 616}};
      for (const auto& f : fixed) EXPECT_EQ(b.F2(f[0]), f[1]) << "field " << f[0];
      EXPECT_EQ(b.F1(0x14), 1);
      EXPECT_EQ(b.F1(0x21), 8);
      EXPECT_EQ(b.F1(0x22), 0);
    }
    // Pauses: the gap after each block up to the next pilot, in ms (the last one is 0: the
    // conversion ends when no loader is left).
    EXPECT_NEAR(d.blocks[0].F2(0x23), 500, 1);
    EXPECT_NEAR(d.blocks[1].F2(0x23), 2500, 1);
    EXPECT_NEAR(d.blocks[2].F2(0x23), 300, 1);
    EXPECT_EQ(d.blocks[3].F2(0x23), 0);
    if (rate == 0) {
      const std::vector<std::string> lines = Lines(d.out);
      ASSERT_GE(lines.size(), 4u);
      // Blocks without a trailing tone show dashes for Trl, and the last line has no Pa: because
      // its pause is 0.
      EXPECT_EQ(lines[0], "ROM   Head:GAME             Len:  202 Plt:  200 Trl:---- Blk:--- L C" + kGood + " Pa: 0.500");
      EXPECT_EQ(lines[1], "ROM   --------------------- Len:  202 Plt:  200 Trl:  79 Blk:--- L C" + kGood + " Pa: 2.500");
      EXPECT_EQ(lines[2], "ROM   Data Block            Len:   21 Plt:  200 Trl:---- Blk:--- L C" + kGood + " Pa: 0.300");
      EXPECT_EQ(lines[3], "ROM   --------------------- Len:   21 Plt:  200 Trl:  79 Blk:--- L C" + kGood + " ");
    }
  }
}

namespace {
// A stream of exact wave lengths: a sampling at 3.5 MHz has one sample per T-state.
rlmgrab::Grab ExactStream(const C64Tape& t) {
  rlmgrab::Grab g;
  g.raw = t.ToSamples(3500000);
  g.rawlen = static_cast<int32_t>(g.raw.size());
  // One T-state per sample. At 44100 Hz a sample spans about 79 T-states, and waves of 1511 and
  // 1512 could not be told apart.
  g.cycle = 1.0;
  return g;
}
}  // namespace

TEST(RomLoader, BitsAndMarkersCompareTheirTwoWaves) {
  struct Case {
    double first, second;
    // A bit is 1 only if the first wave is strictly longer, so 1500/1500 gives 0. The end marker
    // hangs on the second wave being below 1512, halfway between 1232 and 1792: 1511 ends the
    // block, 1512 does not.
    int bit, end;
  } cases[] = {{1232, 1792, 0, 0}, {1792, 1232, 1, 1}, {1500, 1500, 0, 1},
               {2352, 1511, 1, 1}, {2352, 1512, 1, 0}};
  for (const auto& c : cases) {
    C64Tape t;
    // The pair is laid down twice because the bit call uses up the first one and the marker call
    // reads the second.
    t.Wave(c.first).Wave(c.second).Wave(c.first).Wave(c.second).Wave(1000);
    rlmgrab::Grab g = ExactStream(t);
    EXPECT_EQ(rlmgrab::GetROMBit(g), c.bit) << c.first << " " << c.second;
    EXPECT_EQ(rlmgrab::GetROMEndMarker(g), c.end) << c.first << " " << c.second;
  }
}

TEST(RomLoader, PilotMustHaveTheMinimumLength) {
  struct Case {
    // The minimum is inclusive: 79 waves pass a minimum of 79, 78 do not.
    int waves, minimum, blocks;
  } cases[] = {{79, 79, 1}, {78, 79, 0}, {999, 1000, 0}, {1000, 1000, 1}};
  for (const auto& c : cases) {
    C64Tape t;
    t.Gap(200000).RomCopy(RomHeaderBytes(true, 1, 0x0801, 0x0900, "P"), c.waves, 0).Gap(350000);
    rlmgrab::Grab g;
    g.MIN_ROM_PILOT = c.minimum;
    Decoded d = Convert(g, t);
    EXPECT_EQ(d.decoded, c.blocks) << c.waves;
    if (c.blocks) {
      ASSERT_EQ(d.blocks.size(), 1u);
      EXPECT_EQ(d.blocks[0].F2(0x06), c.waves);
    }
  }
}

TEST(RomLoader, CheckBitErrorsKeepTheBlock) {
  const std::vector<uint8_t> bytes = RomHeaderBytes(false, 3, 0xC000, 0xC100, "BAD BIT");
  C64Tape t;
  t.Gap(100000).RomCopy(bytes, 100, 30, {.bad_check_bit_at = 20}).Gap(3500000);
  rlmgrab::Grab g;
  Decoded d = Convert(g, t);
  ASSERT_EQ(d.blocks.size(), 1u);
  EXPECT_EQ(d.blocks[0].Data(), bytes);
  // The 30 trailing waves are still counted, so reading went on to the end of the block after the
  // bad check bit.
  EXPECT_EQ(d.blocks[0].F2(0x1F), 30);
  EXPECT_EQ(Lines(d.out)[0],
            "ROM   --------------------- Len:  202 Plt:  100 Trl:  30 Blk:--- L C" + kBad + " ");
}

TEST(RomLoader, TrailingToneIsCountedUpTo79Waves) {
  C64Tape t;
  // Well over the cap: 200 - 79 leaves 121 waves of tone that must not form a block of their own.
  t.Gap(100000).RomCopy(RomDataBytes(false, {1, 2, 3}), 100, 200).Gap(3500000);
  rlmgrab::Grab g;
  g.chosen[rlmgrab::kRom] = 1;
  Decoded d = Convert(g, t);
  ASSERT_EQ(d.blocks.size(), 1u);
  EXPECT_EQ(d.blocks[0].F2(0x1F), 79);
}

TEST(RomLoader, BlockCutOffInItsFirstByteIsRejected) {
  C64Tape t;
  t.Gap(100000).RomCopy({0x89}, 100, 0);
  C64Tape cut;
  cut.Append(t);
  // With one sample per T-state, wave lengths can be subtracted from rawlen directly. A 0 bit and
  // a 1 bit both last one short plus one medium wave, so the amount removed does not depend on the
  // byte's value.
  rlmgrab::Grab g = ExactStream(cut);
  // Keep the pilot, the marker and 5 bits of the byte.
  g.rawlen -= static_cast<int32_t>((kEncRomShort + kEncRomMedium) * 4 + kEncRomLong + kEncRomShort);
  EXPECT_EQ(rlmgrab::GetContinousPilot(g, 1232, 2352, 79), 1);
  EXPECT_EQ(rlmgrab::GetROMSync(g), 1);
  EXPECT_EQ(rlmgrab::GetROMData(g), 0);
  // The rejected block puts the position back to where the pilot search began, although pilot and
  // sync had already moved it.
  EXPECT_EQ(g.pos, 0);
}

TEST(RomLoader, BlockBeyondTheRecordKeepsWhatFitsAndWarns) {
  std::vector<uint8_t> bytes(rlmgrab::kDataSize + 5);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  C64Tape t;
  t.Gap(100000).RomCopy(bytes, 100, 79).Gap(3500000);
  rlmgrab::Grab g;
  g.chosen[rlmgrab::kRom] = 1;
  Decoded d = Convert(g, t);
  ASSERT_EQ(d.blocks.size(), 1u);
  EXPECT_EQ(d.blocks[0].Data(),
            std::vector<uint8_t>(bytes.begin(), bytes.begin() + rlmgrab::kDataSize));
  // The five surplus bytes are read but not stored; otherwise the trailing tone behind them would
  // not be reported as 79.
  EXPECT_TRUE(d.out.ends_with(
      "Trl:  79 Blk:--- L C" + kGood + " \n\n-- Warning: Block 1 needs more than 131072 data bytes; only the first "
      "131072 were kept!\n"))
      << d.out.substr(d.out.size() - 200);
}

TEST(RomLoader, PilotAfterATapPauseKeepsEveryWave) {
  // Runs of equal 0 bytes form rejected pilot candidates; none may take the first pilot wave.
  for (int zeros = 1; zeros <= 7; ++zeros) {
    C64Tape t;
    t.Wave(2550 * 8 * 3.5524, zeros).RomCopy(RomHeaderBytes(true, 1, 0x0801, 0x0900, "Z"), 100, 0);
    t.Wave(2550 * 8 * 3.5524, 20);
    // Checks the setup: 2550 units do not fit a TAP byte, whose largest value is 255, so the wave
    // just before the pilot must have become a 0.
    ASSERT_EQ(t.ToTapPulses()[static_cast<size_t>(zeros) - 1], 0);
    rlmgrab::Grab g;
    g.chosen[rlmgrab::kRom] = 1;
    Decoded d = Convert(g, t);
    ASSERT_EQ(d.blocks.size(), 1u) << zeros;
    EXPECT_EQ(d.blocks[0].F2(0x06), 100) << zeros;
  }
}

TEST(RomLoader, SilenceAfterABlockIsNoTrailer) {
  // A repeated block without its trailing tone, followed by a pause of equal 0 bytes.
  for (int trailing : {0, 1, 40}) {
    C64Tape t;
    t.Gap(100000).RomCopy(RomDataBytes(false, {1, 2, 3}), 100, trailing).Gap(1.0 * 3500000);
    t.RomCopy(RomDataBytes(false, {4, 5, 6}), 100, 79).Gap(3500000);
    rlmgrab::Grab g;
    g.chosen[rlmgrab::kRom] = 2;
    Decoded d = Convert(g, t);
    ASSERT_EQ(d.blocks.size(), 2u) << trailing;
    // Were the equal pause pulses counted as tone, this number would grow and the pause below
    // would come out shorter than 1000 ms.
    EXPECT_EQ(d.blocks[0].F2(0x1F), trailing);
    EXPECT_NEAR(d.blocks[0].F2(0x23), 1000, 1) << trailing;
  }
}
