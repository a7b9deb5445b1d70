// rlmgrab's sample scan, which looks at sixteen samples at a time, against the plain rule: a
// wave is the run of samples at or below the threshold followed by the run above it.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "rlmgrab/grab_state.h"
#include "rlmgrab/wave_stream.h"

namespace {

// The plain rule: where each wave ends.
std::vector<int32_t> WaveEnds(const std::vector<uint8_t>& raw, int32_t treshold) {
  std::vector<int32_t> ends;
  int32_t cur = 0, n = static_cast<int32_t>(raw.size());
  while (true) {
    while (cur < n && raw[cur] <= treshold) ++cur;
    while (cur < n && raw[cur] > treshold) ++cur;
    ends.push_back(cur);
    if (cur >= n) return ends;
  }
}

}  // namespace

TEST(WaveScan, EveryThresholdAndRunLengthMatchesThePlainRule) {
  std::mt19937 rng(7);
  for (int32_t treshold : {-1, 0, 1, 126, 127, 128, 254, 255, 256, 100000}) {
    for (int round = 0; round < 20; ++round) {
      // Runs of 1 to 40 samples around the threshold, values right at it included.
      std::vector<uint8_t> raw;
      bool high = round % 2;
      const size_t size = 1 + rng() % 700;
      while (raw.size() < size) {
        const int len = 1 + static_cast<int>(rng() % (round < 10 ? 6 : 40));
        for (int i = 0; i < len; ++i) {
          const int t = std::clamp(treshold, 0, 255);
          int v = high ? t + 1 + static_cast<int>(rng() % 3) : t - static_cast<int>(rng() % 3);
          raw.push_back(static_cast<uint8_t>(std::clamp(v, 0, 255)));
        }
        high = !high;
      }
      rlmgrab::Grab g;
      g.raw = raw;
      g.rawlen = static_cast<int32_t>(raw.size());
      g.rate = 44100;
      g.cycle = g.rate / 3500000.0;
      g.Treshold = treshold;
      for (int32_t end : WaveEnds(raw, treshold)) {
        ASSERT_EQ(g.dataleft, 1);
        const int32_t start = g.cur;
        const int32_t wave = rlmgrab::GetWave(g);
        ASSERT_EQ(g.cur, end) << "threshold " << treshold << " round " << round;
        EXPECT_EQ(wave, static_cast<int32_t>((end - start) / g.cycle + 0.5));
      }
      EXPECT_EQ(g.dataleft, 0);
    }
  }
}
