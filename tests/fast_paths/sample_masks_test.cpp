// The vector and 64-bit mask code of the sample and pulse-byte scans against the plain rule
// of each, one sample or pulse byte at a time, on edge and random inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "rlmgrab/tap_scan.h"
#include "shared/formats/block_checksum.h"
#include "shared/formats/sampling.h"
#include "shared/frontend/sample_mask.h"
#include "shared/run/console_text.h"
#include "support/fast_path_inputs.h"

using fastpath::ChunkLengths;
using fastpath::EdgeBytes;
using fastpath::MixedBytes;
using fastpath::Random;

namespace {

// The data-block checksum: XOR of all bytes but the last, held against the last.
std::string PlainCheckSum(const std::vector<uint8_t>& d) {
  uint8_t x = 0;
  for (size_t i = 0; i + 1 < d.size(); ++i) x ^= d[i];
  if (x == d.back()) return "OK";
  return Format("Wrong, should be %3d ($%02X)", x, x);
}

// The thresholds a sample scan meets: below and above every sample value, the edges and their
// neighbours, and the TAP zero length.
const std::vector<int32_t> kThresholds{-2, -1, 0, 1, 2, 126, 127, 128, 129, 253, 254, 255, 256, 257, 2550};

}  // namespace

TEST(FastPathChecksum, XorOfAllButTheLastAtEveryLength) {
  for (size_t len : ChunkLengths(32, 3 * 65535 + 1)) {
    if (len == 0) continue;
    for (int form = 0; form < 3; ++form) {
      std::vector<uint8_t> d = MixedBytes(len);
      uint8_t x = 0;
      for (size_t i = 0; i + 1 < len; ++i) x ^= d[i];
      // A correct block, one wrong in its last byte only, and random bytes.
      if (form == 0) d.back() = x;
      if (form == 1) d.back() = static_cast<uint8_t>(x ^ 0x80);
      ASSERT_EQ(GetCheckSum(d.data(), static_cast<int>(len)), PlainCheckSum(d)) << "length " << len << " form " << form;
    }
  }
}

TEST(FastPathSampleMask, SixtyFourSamplesAgainstTheThreshold) {
  for (int32_t t : kThresholds) {
    for (int round = 0; round < 40; ++round) {
      std::vector<uint8_t> s = MixedBytes(64, t);
      if (round == 0) s.assign(64, static_cast<uint8_t>(std::clamp(t, 0, 255)));
      if (round == 1)
        for (size_t i = 0; i < 64; ++i) s[i] = EdgeBytes()[i % EdgeBytes().size()];
      uint64_t plain = 0;
      for (int i = 0; i < 64; ++i) plain |= static_cast<uint64_t>(s[i] > t) << i;
      ASSERT_EQ(HighSampleMask64(s.data(), t), plain) << "threshold " << t << " round " << round;
    }
  }
}

TEST(FastPathSampleMask, SkipSamplesStopsAtTheFirstOfTheOtherSide) {
  for (int32_t t : kThresholds) {
    for (size_t len : ChunkLengths(16, 600)) {
      // Mostly one side with the other side now and then, so that the stop falls anywhere.
      std::vector<uint8_t> s = MixedBytes(len, t);
      for (bool high : {false, true}) {
        std::vector<uint8_t> v = s;
        for (auto& b : v)
          if (Random()() % 4 != 0) b = high ? 255 : 0;
        for (int32_t cur : {0, 1, 15, 16, 17}) {
          if (static_cast<size_t>(cur) > len) continue;
          int32_t plain = cur;
          const int32_t end = static_cast<int32_t>(len);
          while (plain < end && (high ? v[plain] > t : v[plain] <= t)) ++plain;
          ASSERT_EQ(SkipSamples(v.data(), cur, end, t, high), plain)
              << "threshold " << t << " length " << len << " high " << high << " from " << cur;
        }
      }
    }
  }
}

TEST(FastPathTapScan, RangeAndClassMasksOfSixtyFourPulseBytes) {
  const std::vector<int> cuts{0, 1, 2, 26, 27, 28, 127, 128, 253, 254, 255};
  for (int lo : cuts) {
    for (int hi : cuts) {
      for (int round = 0; round < 6; ++round) {
        std::vector<uint8_t> p = MixedBytes(64, round % 2 ? lo : hi);
        if (round == 0)
          for (size_t i = 0; i < 64; ++i) p[i] = EdgeBytes()[(i * 5) % EdgeBytes().size()];
        uint64_t in = 0, zeros = 0, above1 = 0, above2 = 0;
        for (int i = 0; i < 64; ++i) {
          in |= static_cast<uint64_t>(p[i] >= lo && p[i] <= hi) << i;
          zeros |= static_cast<uint64_t>(p[i] == 0) << i;
          above1 |= static_cast<uint64_t>(p[i] > lo) << i;
          above2 |= static_cast<uint64_t>(p[i] > hi) << i;
        }
        // The range masks are defined for a range that holds a value only.
        if (lo <= hi) {
          ASSERT_EQ(rlmgrab::TapRangeMask64(p.data(), static_cast<uint8_t>(lo), static_cast<uint8_t>(hi)), in)
              << lo << " " << hi << " round " << round;
        }
        const rlmgrab::TapClasses c = rlmgrab::TapClasses64(p.data(), static_cast<uint8_t>(lo), static_cast<uint8_t>(hi));
        ASSERT_EQ(c.zeros, zeros) << lo << " " << hi << " round " << round;
        ASSERT_EQ(c.above1, above1) << lo << " " << hi << " round " << round;
        ASSERT_EQ(c.above2, above2) << lo << " " << hi << " round " << round;
      }
    }
  }
}

TEST(FastPathTapScan, RunsInARangeAndWaveSumsAtEveryLength) {
  const std::pair<int, int> ranges[] = {{0, 255}, {1, 255}, {0, 0}, {27, 28}, {28, 60}, {200, 254}, {255, 255}};
  for (size_t len : ChunkLengths(64, 3 * 16384 + 1)) {
    for (const auto& [lo, hi] : ranges) {
      // In the range up to a byte outside it somewhere (or none), then random bytes, so that
      // more bytes lie outside after the first.
      std::vector<uint8_t> p(len + 1);
      for (auto& b : p) b = static_cast<uint8_t>(lo + static_cast<int>(Random()() % static_cast<uint32_t>(hi - lo + 1)));
      if (len > 0 && (lo > 0 || hi < 255) && Random()() % 3 != 0) {
        const size_t at = Random()() % len;
        p[at] = static_cast<uint8_t>(lo > 0 ? lo - 1 : hi + 1);
        for (size_t i = at + 1; i < len; ++i)
          if (Random()() % 2) p[i] = static_cast<uint8_t>(Random()());
      }
      int32_t plain = 0;
      while (static_cast<size_t>(plain) < len && p[plain] >= lo && p[plain] <= hi) ++plain;
      ASSERT_EQ(rlmgrab::TapRunInRange(p.data(), static_cast<int32_t>(len), static_cast<uint8_t>(lo),
                                       static_cast<uint8_t>(hi)), plain)
          << "length " << len << " range " << lo << "-" << hi;
    }
    const std::vector<uint8_t> p = MixedBytes(len);
    for (int32_t zero_wave : {0, 1, 2550 * 8, 90000}) {
      int64_t plain = 0;
      for (uint8_t v : p) plain += v != 0 ? rlmgrab::kTapWave[v] : zero_wave;
      ASSERT_EQ(rlmgrab::TapWaveSum(p.data(), static_cast<int32_t>(len), zero_wave), plain)
          << "length " << len << " zero wave " << zero_wave;
    }
  }
  // Every byte value at every lane, as a run of one value too.
  for (int v = 0; v < 256; ++v) {
    const std::vector<uint8_t> p(65, static_cast<uint8_t>(v));
    const int64_t wave = v != 0 ? rlmgrab::kTapWave[v] : 7;
    ASSERT_EQ(rlmgrab::TapWaveSum(p.data(), 65, 7), 65 * wave) << v;
  }
}
