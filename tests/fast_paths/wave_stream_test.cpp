// rlmgrab's sample-scanning fast paths against their plain rules: the edge window of a VOC
// stream, 64 samples at a time, against a wave measured sample by sample, and the XOR
// checksum's 8-byte loop against the XOR of every byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "rlmgrab/grab_state.h"
#include "rlmgrab/turbo_loaders.h"
#include "rlmgrab/wave_stream.h"
#include "support/fast_path_inputs.h"

using fastpath::ChunkLengths;
using fastpath::MixedBytes;
using fastpath::Random;
using rlmgrab::Grab;

namespace {

// A VOC wave from `at`: the low samples (at most the threshold), then the high ones; it ends
// at the first low sample after them, or at the end of the samples.
int32_t PlainWaveEnd(const std::vector<uint8_t>& s, int32_t at, int32_t treshold) {
  const int32_t n = static_cast<int32_t>(s.size());
  while (at < n && s[at] <= treshold) ++at;
  while (at < n && s[at] > treshold) ++at;
  return at;
}

}  // namespace

TEST(FastPathWaveStream, VocWavesAreTheSamplesOneByOne) {
  std::vector<size_t> lengths = ChunkLengths(64, 600);
  for (size_t n : {size_t{4095}, size_t{8193}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{3 * 65536 + 1}})
    lengths.push_back(n);
  for (int32_t treshold : {-1, 0, 1, 126, 127, 128, 254, 255, 256}) {
    for (size_t len : lengths) {
      const std::vector<uint8_t> s = MixedBytes(len, treshold);
      for (bool mapped : {false, true}) {
        Grab g;
        g.cycle = 44100 / 3500000.0;
        g.Treshold = treshold;
        g.rawlen = static_cast<int32_t>(len);
        if (mapped) {
          for (int32_t at = 0; at < g.rawlen;) {
            const int32_t k = std::min<int32_t>(g.rawlen - at, 1 + static_cast<int32_t>(Random()() % (Random()() % 2 ? 70 : 5000)));
            g.spans.push_back({at, at + k, s.data() + at});
            at += k;
          }
        } else {
          g.raw = s;
        }
        int32_t waves = 0;
        while (g.dataleft && g.cur < g.rawlen) {
          // Now and then the latest wave is read again.
          if (Random()() % 16 == 0) g.cur = g.last;
          const int32_t from = g.cur;
          const int32_t end = PlainWaveEnd(s, from, treshold);
          const int32_t wave = rlmgrab::GetWave(g);
          ASSERT_EQ(g.cur, end) << "threshold " << treshold << " length " << len << " mapped " << mapped << " wave " << waves;
          ASSERT_EQ(g.last, from);
          ASSERT_EQ(wave, static_cast<int32_t>((end - from) / g.cycle + 0.5));
          ASSERT_EQ(g.dataleft, end < g.rawlen ? 1 : 0);
          ++waves;
        }
      }
    }
  }
}

TEST(FastPathWaveStream, TurboChecksumIsTheXorOfTheBytes) {
  for (size_t len : ChunkLengths(8, 3 * 65535 + 1)) {
    for (int32_t start : {0, 1, 7, 8, 9}) {
      if (static_cast<size_t>(start) > len) continue;
      for (int form = 0; form < 2; ++form) {
        Grab g;
        const std::vector<uint8_t> d = MixedBytes(len);
        if (g.data.size() < len) g.data.resize(len);
        std::copy(d.begin(), d.end(), g.data.begin());
        g.pos = static_cast<int32_t>(len);
        uint8_t x = 0;
        for (int32_t i = start; i + 1 < g.pos; ++i) x ^= g.data[i];
        // A correct block and a random one.
        if (form == 0 && len > 0) g.data[len - 1] = x;
        const bool good = g.pos > 0 && x == g.data[g.pos - 1];
        ASSERT_EQ(rlmgrab::GetCheckSum(g, start), rlmgrab::CheckMark(g, good))
            << "length " << len << " from " << start << " form " << form;
      }
    }
  }
}
