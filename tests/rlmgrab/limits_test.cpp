// Values beyond what the image's fields hold, format limits of the chained loaders, and
// streams of noise through every loader.
#include <random>

#include "grab_harness.h"

using namespace grabtest;
using rlmgrab::Grab;

TEST(Limits, LongPilotAndPauseAreWrittenAs65535) {
  C64Tape t;
  t.Gap(100000).RomCopy(RomHeaderBytes(true, 1, 0x0801, 0x0900, "LONG"), 70000, 0);
  // 70 s at 3500000 T-states a second is 70000 ms, more than a 16-bit field holds. The second
  // block is needed because the first one's pause is measured up to the next pilot.
  t.Gap(70.0 * 3500000).RomCopy(RomHeaderBytes(false, 1, 0x0801, 0x0900, "LONG"), 100, 79);
  Grab g;
  g.chosen[rlmgrab::kRom] = 2;
  Decoded d = Convert(g, t, 44100);
  ASSERT_EQ(d.blocks.size(), 2u);
  EXPECT_EQ(d.blocks[0].F2(0x06), 65535);
  EXPECT_EQ(d.blocks[0].F2(0x23), 65535);
  // Only the image fields are capped; the report still shows the measured 70000 waves and 70.000
  // seconds.
  EXPECT_NE(Lines(d.out)[0].find("Plt:70000 "), std::string::npos) << Lines(d.out)[0];
  EXPECT_TRUE(Lines(d.out)[0].ends_with("Pa:70.000")) << Lines(d.out)[0];
}

TEST(Limits, MastertronicAdditionalBitsStayWithinThree) {
  struct Case {
    uint8_t content;
    // What the content byte yields for the next sub-block: nothing unless bit 3 is set, then at
    // most 3, so 0x0B and 0x0F both give 3 while 0x07 gives 0.
    int bits;
  } cases[] = {{0x07, 0}, {0x08, 0}, {0x0B, 3}, {0x0F, 3}};
  for (const Case& c : cases) {
    const TurboFormat leadin{1022, 1846, true, 1};
    const TurboFormat first{1078, 2330, true, 1};
    const TurboFormat next{1078, 2330, true, c.bits};
    C64Tape t;
    t.Gap(3500000).TurboBlock(leadin, 0x00, 10, {0x16});
    // The two words before the data, high byte first, differ by the number of data bytes: 0x034C -
    // 0x034B is 1 here, and 0x2003 - 0x2000 is 3 in the next sub-block.
    t.TurboBytes(first, {0x03, 0x4C, 0x03, 0x4B, c.content});
    t.TurboBytes(next, {0x20, 0x03, 0x20, 0x00, 0x42, 0x43, 0x44}).Gap(3500000);
    Grab g;
    Select(g, {rlmgrab::kMastertronic});
    Decoded d = Convert(g, t);
    // Group start, two turbo blocks and group end, so index 2 is the sub-block sent with the extra
    // bits.
    ASSERT_EQ(d.blocks.size(), 4u) << int(c.content);
    EXPECT_EQ(d.blocks[2].F1(0x08), c.bits | 8);
    EXPECT_EQ(d.blocks[2].Data(), (Bytes{0x20, 0x03, 0x20, 0x00, 0x42, 0x43, 0x44}));
  }
}

TEST(Limits, MastertronicGroupIsClosedWhenTheInputEndsInItsFirstSubBlock) {
  const TurboFormat leadin{1022, 1846, true, 1};
  const TurboFormat data{1078, 2330, true, 1};
  C64Tape t;
  t.Gap(3500000).TurboBlock(leadin, 0x00, 10, {0x16});
  t.TurboBytes(data, {0x20, 0x00, 0x10, 0x00, 1, 2, 3});  // announces 0x1000 bytes
  for (int rate : {0, 44100}) {
    Grab g;
    Select(g, {rlmgrab::kMastertronic});
    Decoded d = Convert(g, t, rate);
    ASSERT_EQ(d.blocks.size(), 3u) << rate;
    EXPECT_EQ(d.blocks[0].id, 0x21);
    EXPECT_EQ(d.blocks[1].id, 0x17);
    EXPECT_EQ(d.blocks[2].id, 0x22);
    const Bytes got = d.blocks[1].Data();
    ASSERT_GE(got.size(), 7u);
    // The data starts with the lead-in's 0x16, so these seven bytes reach only to payload byte 2;
    // the last byte sent, at the very end of the input, may or may not be there.
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 7), (Bytes{0x16, 0x20, 0x00, 0x10, 0x00, 1, 2}));
  }
}

TEST(Limits, NoiseThroughEveryLoaderEnds) {
  // Random waves around every loader's bit lengths, and plain random bytes: every conversion
  // must end, and every block it writes must be whole.
  std::mt19937 rng(12345);
  std::vector<uint8_t> noise(60000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  std::vector<uint8_t> near(60000);
  const int centres[] = {30, 36, 43, 48, 63, 66, 72, 83, 86};
  // Each byte lies within 3 of a centre, so the values run from 27 to 89 and the 0 byte of a pause
  // does not occur.
  for (auto& b : near) b = static_cast<uint8_t>(centres[rng() % 9] + static_cast<int>(rng() % 7) - 3);
  const std::function<void(Grab&)> selects[] = {
      [](Grab& g) { g.chosen[rlmgrab::kRom] = -1; },
      [](Grab& g) { Select(g, {rlmgrab::kStt}); },
      [](Grab& g) { Select(g, {rlmgrab::k180}); },
      [](Grab& g) { Select(g, {rlmgrab::k720}); },
      [](Grab& g) { Select(g, {rlmgrab::kAce}); },
      [](Grab& g) { Select(g, {rlmgrab::kErebus}); },
      [](Grab& g) { Select(g, {rlmgrab::kPlayers}); },
      [](Grab& g) { Select(g, {rlmgrab::kNova}); },
      [](Grab& g) { g.chosen[rlmgrab::kOcean] = 3; },
      [](Grab& g) { Select(g, {rlmgrab::kMastertronic}); },
      [](Grab& g) { Select(g, {rlmgrab::kKettle}); },
      [](Grab& g) { Select(g, {rlmgrab::kRainbird}); },
      [](Grab& g) { Select(g, {rlmgrab::kZoids, rlmgrab::k180}); }};
  for (const auto* stream : {&noise, &near}) {
    for (size_t i = 0; i < std::size(selects); ++i) {
      Grab g;
      // ROM is switched off before the selection runs because the first entry turns it on again
      // with -1; in the other order that entry would run no loader.
      g.chosen[rlmgrab::kRom] = 0;
      // Two fitting waves already pass as a ROM pilot, so noise gets to the steps behind it.
      g.MIN_ROM_PILOT = 2;
      selects[i](g);
      g.tap = 1;
      g.raw = *stream;
      g.rawlen = static_cast<int32_t>(stream->size());
      TempDir dir;
      g.fout = dir.File("n.rlm");
      testing::internal::CaptureStdout();
      rlmgrab::Convert(g);
      testing::internal::GetCapturedStdout();
      ParseImage(ReadFileBytes(g.fout));  // fails the test on a block that runs past the end
      EXPECT_EQ(g.dataleft, 0) << i;
    }
  }
}
