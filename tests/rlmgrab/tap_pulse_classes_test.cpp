// TAP input decoded many pulse bytes at a time must read every wave as the wave-by-wave path
// does: pulse bytes 0 (whose wave is /zero units), and the wave similarity of the tone
// detectors worked out in integers.
#include <algorithm>
#include <climits>

#include "grab_harness.h"
#include "rlmgrab/rom_loader.h"
#include "rlmgrab/wave_stream.h"

using namespace grabtest;
using rlmgrab::Grab;

TEST(TapPulseClasses, SimilarWavesIsDiffAtMost30) {
  // Around the edge of 68.5 %: 137 of 200 is 31 % shorter once rounded, 138 of 200 is 30 %.
  const int32_t edges[][3] = {{137, 200, 0}, {138, 200, 1}, {0, 0, 1}, {0, 1, 0}, {5, 5, 1},
                              {1471026298, 2147483647, 0}, {1471026299, 2147483647, 1}};
  for (const auto& e : edges) {
    EXPECT_EQ(rlmgrab::SimilarWaves(e[0], e[1]), e[2] == 1) << e[0] << " " << e[1];
    EXPECT_EQ(rlmgrab::SimilarWaves(e[1], e[0]), e[2] == 1) << e[0] << " " << e[1];
  }
  for (int32_t a = 0; a <= 1500; ++a)
    for (int32_t b = 0; b <= 1500; ++b)
      ASSERT_EQ(rlmgrab::SimilarWaves(a, b), rlmgrab::Diff(a, b) <= 30) << a << " " << b;
}

namespace {

// n bytes counting up from seed.
Bytes Counting(int n, int seed) {
  Bytes b;
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(seed + i * 7));
  return b;
}

}  // namespace

TEST(TapPulseClasses, PulseByteZeroReadsAsItsWaveEverywhere) {
  // The same tape with every pulse byte of one length written as 0 and /zero set to that
  // length: pilots, lead-ins, bytes and runs must come out the same, byte for byte.
  const TurboFormat stt{852, 1192, true};
  const TurboFormat fast{1022, 1846, true};
  C64Tape rom;
  rom.Gap(100000).RomCopy(RomHeaderBytes(true, 1, 0x0801, 0x0900, "ZEROS"), 300, 0).Gap(0.3 * 3500000);
  rom.RomCopy(RomDataBytes(false, Counting(300, 1)), 79, 79).Gap(3500000);
  C64Tape turbo;
  const Bytes countdown{0x09, 8, 7, 6, 5, 4, 3, 2, 1};
  turbo.Gap(100000).TurboBlock(stt, 0x02, 300, Cat({countdown, {0x01}, Le16(0x0801), Le16(0x0990), Counting(18, 2)}));
  turbo.Gap(0.5 * 3500000).TurboBlock(stt, 0x02, 300, Cat({countdown, {0x00}, Counting(400, 3)}));
  turbo.Gap(3500000);
  C64Tape f180;
  f180.Gap(100000).TurboBlock(fast, 0x40, 200, Cat({{0x5A}, Le16(0x1000), Le16(0x10FF), Counting(256, 5)}));
  f180.Gap(3500000);
  struct Case {
    const char* name;
    const C64Tape* tape;
    int loader;  // 0 ROM, 1 Standard Turbo Tape, 2 180
    uint8_t units;
  } cases[] = {
      {"ROM short", &rom, 0, 43},    {"ROM medium", &rom, 0, 63}, {"ROM long", &rom, 0, 83},
      {"turbo 0 bit", &turbo, 1, 30}, {"turbo 1 bit", &turbo, 1, 42}, {"180 1 bit", &f180, 2, 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto select = [&](Grab& g) {
      g.tap = 1;
      g.chosen[rlmgrab::kRom] = c.loader == 0 ? 2 : 0;
      g.chosen[rlmgrab::kStt] = c.loader == 1;
      g.chosen[rlmgrab::k180] = c.loader == 2;
    };
    // No 0 bytes in the gaps: they are written as bytes of 255.
    const Bytes pulses = c.tape->ToTapPulses(1 << 24);
    ASSERT_GT(std::count(pulses.begin(), pulses.end(), c.units), 100);
    Grab plain;
    select(plain);
    plain.raw = pulses;
    const Decoded want = ConvertRaw(plain);
    ASSERT_EQ(want.decoded, c.loader == 2 ? 1 : 2) << want.out;

    Grab zeros;
    select(zeros);
    zeros.zero = c.units;
    zeros.raw = pulses;
    std::replace(zeros.raw.begin(), zeros.raw.end(), c.units, uint8_t{0});
    const Decoded got = ConvertRaw(zeros);
    EXPECT_EQ(got.out, want.out);
    EXPECT_TRUE(got.image == want.image);
  }
}
