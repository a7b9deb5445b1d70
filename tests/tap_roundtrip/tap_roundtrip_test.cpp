// Round trips through the C64 side of the suite: TAP -> pulseout -> pulsein.
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/tap_builder.h"

namespace {

using Pulses = std::vector<uint8_t>;

// Every pulse comes back from sound, never longer, and shorter by less than what the two
// truncations lose: under one sample when the pulse is turned into samples, under one unit for
// each half measured back.
TEST(TapRoundTrip, PulsesComeBackFromSound) {
  for (int freq : {44100, 30303}) {
    const double units_per_sample = 985248.0 / (8.0 * freq);
    // Both halves of a pulse need at least one sample, or the pulse cannot be told apart.
    const int shortest = static_cast<int>(2 * units_per_sample) + 1;
    // The tape starts with a pause: the VOC file's opening sample (0, low) joins the first half.
    Pulses tap = {0};
    for (int b = shortest; b <= 255; ++b) tap.push_back(static_cast<uint8_t>(b));
    for (int i = 0; i < 300; ++i) tap.push_back(static_cast<uint8_t>(i % 3 == 0 ? 43 : i % 3 == 1 ? 63 : 82));
    tap.insert(tap.end(), {0, 0, 0x30, 0, 0xFF});

    TempDir dir;
    WriteFileBytes(dir.File("a.tap"), TapFileBytes(tap));
    ASSERT_EQ(RunProgram("pulseout", {"/freq", std::to_string(freq), "a.tap", "s.voc"}, "", dir.path()).status, 0);
    ASSERT_EQ(RunProgram("pulsein", {"s.voc", "b.tap"}, "", dir.path()).status, 0);
    Pulses back = TapPulses(ReadFileBytes(dir.File("b.tap")));

    // The closing second at the low level comes back as 0 bytes of 2550 units each.
    const size_t closing = static_cast<size_t>(freq * units_per_sample) / 2550;
    ASSERT_EQ(back.size(), tap.size() + closing) << freq;
    for (size_t i = 0; i < tap.size(); ++i) {
      if (tap[i] == 0) {
        EXPECT_EQ(back[i], 0) << freq << " Hz, pulse " << i;
        continue;
      }
      EXPECT_LE(back[i], tap[i]) << freq << " Hz, pulse " << i;
      EXPECT_LT(tap[i] - back[i], units_per_sample + 2) << freq << " Hz, pulse " << i;
    }
    EXPECT_EQ(Pulses(back.begin() + static_cast<long>(tap.size()), back.end()), Pulses(closing, 0));
  }
}

}  // namespace
