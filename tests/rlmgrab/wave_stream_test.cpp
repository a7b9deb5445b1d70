#include "rlmgrab/wave_stream.h"

#include <algorithm>
#include <random>

#include "grab_harness.h"
#include "shared/run/console_text.h"
#include "support/voc_builder.h"

using rlmgrab::Diff;
using rlmgrab::GetWave;
using rlmgrab::Grab;

namespace {
Grab TapStream(const std::vector<uint8_t>& pulses, int zero = 2550) {
  Grab g;
  g.tap = 1;
  g.zero = zero;
  g.raw = pulses;
  g.rawlen = static_cast<int32_t>(pulses.size());
  return g;
}
Grab VocStream(const std::vector<uint8_t>& samples, int rate, int treshold = 127) {
  Grab g;
  g.raw = samples;
  g.rawlen = static_cast<int32_t>(samples.size());
  g.cycle = rate / 3500000.0;
  g.Treshold = treshold;
  return g;
}
}  // namespace

TEST(WaveStream, TapBytesBecomeWaves) {
  Grab g = TapStream({0x30, 0x42, 0x56, 0x01, 0xFF, 0x00});
  for (int32_t want : {1364, 1875, 2444, 28, 7246, 72468}) EXPECT_EQ(GetWave(g), want);
  EXPECT_EQ(g.dataleft, 1);
  EXPECT_EQ(g.last, 5);
  EXPECT_EQ(GetWave(g), 0);
  EXPECT_EQ(g.dataleft, 0);
  EXPECT_EQ(GetWave(g), 0);  // harmless after the end
  Grab z = TapStream({0x00}, 255);
  EXPECT_EQ(GetWave(z), 7246);
  Grab neg = TapStream({0x00}, -5);
  EXPECT_EQ(GetWave(neg), 0);
  // A /zero too large for 8 cycles a unit in 32 bits still gives the longest wave, not 0.
  Grab huge = TapStream({0x00}, 300000000);
  EXPECT_EQ(GetWave(huge), INT32_MAX);
  Grab empty = TapStream({});
  EXPECT_EQ(GetWave(empty), 0);
  EXPECT_EQ(empty.dataleft, 0);
}

TEST(WaveStream, VocSamplesBecomeWavesAtTheThreshold) {
  std::vector<uint8_t> s(8, 0x10);
  s.resize(17, 0xF0);        // one wave of 17 samples
  s.insert(s.end(), 3, 127);  // equal to the threshold: low
  s.insert(s.end(), 2, 128);
  Grab g = VocStream(s, 44100);
  EXPECT_EQ(GetWave(g), 1349);
  EXPECT_EQ(g.dataleft, 1);
  EXPECT_EQ(GetWave(g), static_cast<int32_t>(5 / (44100 / 3500000.0) + 0.5));
  EXPECT_EQ(g.dataleft, 0);
  EXPECT_EQ(g.last, 17);
  Grab half = VocStream(std::vector<uint8_t>(s.begin(), s.begin() + 17), 22050);
  EXPECT_EQ(GetWave(half), 2698);
  for (int t : {255, -1}) {
    Grab flat = VocStream(s, 44100, t);
    EXPECT_EQ(GetWave(flat), static_cast<int32_t>(s.size() / (44100 / 3500000.0) + 0.5));
    EXPECT_EQ(flat.dataleft, 0);
  }
}

TEST(WaveStream, DiffInPercentOfTheLonger) {
  const int cases[][3] = {{1000, 800, 19}, {1000, 690, 30}, {1000, 680, 31}, {1000, 985, 1},
                          {1000, 990, 0},  {0, 5, 99},      {0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(Diff(c[0], c[1]), c[2]) << c[0] << " " << c[1];
    EXPECT_EQ(Diff(c[1], c[0]), c[2]) << c[0] << " " << c[1];
  }
}

TEST(WaveStream, FileTypeFromTheNamesOwnExtension) {
  const std::pair<const char*, int> cases[] = {
      {"GAME.TAP", 1}, {"game.tap", 1}, {"notes.TXT", 1}, {"GAME.VOC", 0}, {"game", 0},
      {"game.", 0},    {"tapes.d/game", 0}, {"/t.x/game.voc", 0}, {"/v/x.y/a.tap", 1}};
  for (const auto& [name, type] : cases) EXPECT_EQ(rlmgrab::GetFileType(name), type) << name;
}

TEST(WaveStream, LoadTapChecksTheSignatureOnly) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    int result;
  } cases[] = {
      // A length field below the file's pulses is no cut: nothing is said of it.
      {"version 1, wrong length field", std::string("C64-TAPE-RAW\x01\0\0\0\x01\0\0\0", 20) + "\x30\x42", 0},
      {"header only", std::string("C64-TAPE-RAW\0\0\0\0\0\0\0\0", 20), 0},
      {"wrong signature", std::string("C64-TAPE-RAX\0\0\0\0\0\0\0\0", 20) + "\x30", 3},
      {"shorter than the header", "C64-TAPE-RAW", 3},
  };
  for (const auto& c : cases) {
    WriteFileBytes(dir.File("t.tap"), c.bytes);
    Grab g;
    testing::internal::CaptureStdout();
    EXPECT_EQ(rlmgrab::LoadTAP(g, dir.File("t.tap")), c.result) << c.name;
    std::string out = testing::internal::GetCapturedStdout();
    if (c.result == 0) {
      EXPECT_EQ(g.rawlen, static_cast<int32_t>(c.bytes.size() - 20)) << c.name;
      EXPECT_EQ(out, Format("\nLoading File (%d bytes) ...\n", g.rawlen)) << c.name;
    }
  }
  Grab g;
  EXPECT_EQ(rlmgrab::LoadTAP(g, dir.File("missing.tap")), 1);
}

namespace {
// The wave from `cur` measured sample by sample: a run of low samples, then of high ones.
int32_t WaveEnd(const std::vector<uint8_t>& s, int32_t cur, int treshold) {
  const int32_t n = static_cast<int32_t>(s.size());
  while (cur < n && s[cur] <= treshold) ++cur;
  while (cur < n && s[cur] > treshold) ++cur;
  return cur;
}
}  // namespace

// The waves are read ahead in windows of edges; reading on, going back to saved positions or
// to the latest wave's start (as the decoders do), and taking eight waves at once must give
// what the samples say, across window ends, 64-sample blocks and the spans of a mapped input.
TEST(WaveStream, VocWavesAcrossWindowsSpansAndGoingBack) {
  std::mt19937 rng(7);
  std::vector<uint8_t> s;
  // Waves of 2 to 40 samples, a few much longer ones (gaps), values right at the threshold.
  while (s.size() < 1500000) {
    const int len = rng() % 400 == 0 ? 3000 + static_cast<int>(rng() % 80000) : 1 + static_cast<int>(rng() % 20);
    for (int i = 0; i < len; ++i) s.push_back(static_cast<uint8_t>(127 - rng() % 3));
    const int high = 1 + static_cast<int>(rng() % 20);
    for (int i = 0; i < high; ++i) s.push_back(static_cast<uint8_t>(128 + rng() % 3));
  }
  s.resize(1500000);
  for (bool mapped : {false, true}) {
    Grab g = VocStream(mapped ? std::vector<uint8_t>{} : s, 44100);
    g.rawlen = static_cast<int32_t>(s.size());
    if (mapped) {
      // Spans of odd sizes, some shorter than 64 samples.
      for (int32_t at = 0; at < g.rawlen;) {
        const int32_t n = std::min<int32_t>(g.rawlen - at, 1 + static_cast<int32_t>(rng() % (rng() % 2 ? 50 : 70000)));
        g.spans.push_back({at, at + n, s.data() + at});
        at += n;
      }
    }
    std::vector<int32_t> saved;
    int32_t waves = 0;
    while (g.dataleft) {
      const int32_t from = g.cur;
      const uint32_t what = rng() % 100;
      if (what < 3 && !saved.empty()) {
        // Back to one of the latest saved positions, once.
        const size_t back = std::min<size_t>(saved.size(), 1 + rng() % 8);
        g.cur = saved[saved.size() - back];
        saved.erase(saved.end() - back, saved.end());
        continue;
      }
      if (what < 6) {
        g.cur = g.last;  // the latest wave pushed back
        continue;
      }
      if (what < 30) {
        int32_t w[8];
        if (rlmgrab::PeekVocWaves(g, 8, w)) {
          const int32_t k = 1 + static_cast<int32_t>(rng() % 8);
          int32_t at = from, cur = from, last = from;
          for (int32_t i = 0; i < 8; ++i) {
            const int32_t end = WaveEnd(s, at, 127);
            ASSERT_LT(end, g.rawlen);
            ASSERT_EQ(w[i], static_cast<int32_t>((end - at) / g.cycle + 0.5)) << "wave " << waves + i;
            if (i < k) {
              last = at;
              cur = end;
            }
            at = end;
          }
          rlmgrab::TakeVocWaves(g, k);
          ASSERT_EQ(g.cur, cur);
          ASSERT_EQ(g.last, last);
          waves += k;
          continue;
        }
      }
      if (what < 40) saved.push_back(g.cur);
      const int32_t end = WaveEnd(s, from, 127);
      const int32_t wave = GetWave(g);
      ASSERT_EQ(g.cur, end) << "wave " << waves << (mapped ? " mapped" : "");
      ASSERT_EQ(g.last, from);
      ASSERT_EQ(wave, static_cast<int32_t>((end - from) / g.cycle + 0.5));
      ASSERT_EQ(g.dataleft, end < g.rawlen ? 1 : 0);
      ++waves;
    }
    EXPECT_GT(waves, 40000);
  }
}
