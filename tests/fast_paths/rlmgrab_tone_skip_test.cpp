// The jump of a whole-tape tone scan against the tone searches it jumps over: on TAP pulse
// bytes and VOC samples of tones of every length around the least a loader takes, amid bit
// pairs, long waves and zeros, both scans find the same tones.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rlmgrab/grab_state.h"
#include "rlmgrab/rom_loader.h"
#include "rlmgrab/tone_skip.h"
#include "rlmgrab/wave_stream.h"
#include "support/fast_path_inputs.h"
#include "support/grab_streams.h"

using fastpath::Random;
using rlmgrab::Grab;

namespace {

// A loader's tone: its short and long waves, the least tone, and pulse bytes of its short wave.
struct ToneKind {
  int32_t p_len, s_len, min_len;
  uint8_t tone_lo, tone_hi;
};

// Pulse bytes: tones whose lengths lie around min_len (some cut by a wave that is not
// similar), stretches of bit pairs of short and medium waves, long waves, zeros and noise.
std::vector<uint8_t> Stream(const ToneKind& k, size_t most) {
  std::vector<uint8_t> s;
  while (s.size() < most) {
    switch (Random()() % 6) {
      case 0: {
        const uint32_t n = k.min_len - 4 + Random()() % 9 + (Random()() % 3 == 0 ? Random()() % k.min_len : 0);
        for (uint32_t i = 0; i < n; ++i)
          s.push_back(static_cast<uint8_t>(k.tone_lo + Random()() % (k.tone_hi - k.tone_lo + 1)));
        break;
      }
      case 1:
      case 2:
        for (uint32_t i = Random()() % 400; i > 0; --i) s.push_back(Random()() % 2 ? 43 : 63);
        break;
      case 3:
        for (uint32_t i = Random()() % 20; i > 0; --i) s.push_back(static_cast<uint8_t>(60 + Random()() % 40));
        break;
      case 4:
        s.push_back(0);
        break;
      default:
        for (uint32_t i = Random()() % 50; i > 0; --i) s.push_back(static_cast<uint8_t>(Random()() % 256));
    }
  }
  s.resize(most);
  return s;
}

// Every tone the searches find, one after another from the stream's start, as a line each:
// where it starts, its waves, where the stream stands after it and the waves around its end.
std::string Tones(Grab& g, const ToneKind& k, bool skipping) {
  std::string out;
  int32_t retry_at = 0;
  while (g.dataleft == 1) {
    if (skipping && g.cur >= retry_at) {
      const rlmgrab::ToneSkip skip = rlmgrab::SkipToTone(g, k.p_len, k.s_len, k.min_len);
      EXPECT_GE(skip.to, g.cur);
      EXPECT_GE(skip.retry_at, skip.to);
      g.cur = skip.to;
      retry_at = skip.retry_at;
    }
    g.pause = 0;
    if (!rlmgrab::GetContinousPilot(g, k.p_len, k.s_len, k.min_len)) continue;
    out += "at " + std::to_string(g.lead_start) + " waves " + std::to_string(g.pilot) + " to " +
           std::to_string(g.cur) + " wav " + std::to_string(g.wav) + " lwav " +
           std::to_string(g.lwav) + " total " + std::to_string(g.total) + "\n";
  }
  return out;
}

}  // namespace

TEST(FastPathToneSkip, FindsTheTonesTheSearchesFind) {
  // ROM (also with a short least tone), NovaLoad's and Ocean's tones.
  const ToneKind kinds[] = {{1232, 2352, 79, 42, 45}, {1232, 2352, 20, 42, 45},
                            {1022, 2444, 1000, 34, 37}, {1022, 2444, 3000, 35, 37}};
  size_t tones = 0;
  for (const ToneKind& k : kinds) {
    for (int32_t zero : {2550, 30}) {
      for (size_t len : {size_t{50}, size_t{3000}, size_t{40000}, size_t{200000}}) {
        const std::vector<uint8_t> pulses = Stream(k, len);
        // The same waves as TAP pulse bytes, and (on the second pass) as VOC samples.
        for (const int32_t rate : {0, zero == 30 ? 0 : 44100}) {
          std::vector<uint8_t> s = pulses;
          if (rate > 0) {
            std::vector<int32_t> counts;
            for (uint8_t v : pulses) {
              const double wave = v != 0 ? rlmgrab::kTapWave[v] : 20000.0;
              counts.push_back(std::max(2, static_cast<int32_t>(wave * rate / 3500000.0 + 0.5)));
            }
            s = fastpath::VocSamples(counts);
          }
          auto plain = fastpath::MakeGrab(s, rate == 0, false, rate, 0);
          auto fast = fastpath::MakeGrab(s, rate == 0, true, rate, 0);
          plain->zero = fast->zero = zero;
          const std::string want = Tones(*plain, k, false);
          ASSERT_EQ(Tones(*fast, k, true), want)
              << "least " << k.min_len << " zero " << zero << " length " << len << " rate " << rate;
          tones += static_cast<size_t>(std::count(want.begin(), want.end(), '\n'));
        }
      }
    }
  }
  EXPECT_GT(tones, 100u);
}

// Below the least length it declines; where no wave can start a search again it stays.
TEST(FastPathToneSkip, DeclinesWhereItCannotJump) {
  const std::vector<uint8_t> s(1000, 83);
  auto tap = fastpath::MakeGrab(s, true, false, 0, 0);
  tap->cur = 10;
  const rlmgrab::ToneSkip none = rlmgrab::SkipToTone(*tap, 1232, 2352, 15);
  EXPECT_EQ(none.to, 10);
  EXPECT_EQ(none.retry_at, 10);
  // Long waves only: it jumps to the last one but the stream's last wave, none left to retry.
  const rlmgrab::ToneSkip all = rlmgrab::SkipToTone(*tap, 1232, 2352, 79);
  EXPECT_EQ(all.to, 10);  // every wave is like the one before: no place to start from
  EXPECT_EQ(all.retry_at, 1000);
}
