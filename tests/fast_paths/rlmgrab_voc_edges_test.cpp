// The whole VOC edge list that the /auto family scans share, against the edges found sample by
// sample, and a stream reading that list against one whose edge window scans for itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "rlmgrab/falling_edges.h"
#include "rlmgrab/grab_state.h"
#include "rlmgrab/voc_edges.h"
#include "rlmgrab/wave_stream.h"
#include "support/fast_path_inputs.h"

using fastpath::MixedBytes;
using fastpath::Random;
using rlmgrab::Grab;

namespace {

// The low samples that follow a high one, by the rule one sample at a time.
std::vector<int32_t> PlainEdges(const std::vector<uint8_t>& s, int32_t treshold) {
  std::vector<int32_t> out;
  uint64_t carry = 0;  // no sample before the first
  rlmgrab::FallingEdgesEach(s.data(), 0, static_cast<int32_t>(s.size()), treshold, carry,
                            [&out](int32_t at) { out.push_back(at); });
  return out;
}

// A stream over `s`, read from memory or from spans of random lengths (short ones, which
// split the 64-sample steps, and long ones).
void Load(Grab& g, const std::vector<uint8_t>& s, bool spans, int32_t treshold) {
  g.cycle = 44100 / 3500000.0;
  g.Treshold = treshold;
  g.rawlen = static_cast<int32_t>(s.size());
  if (!spans) {
    g.raw = s;
    return;
  }
  for (int32_t at = 0; at < g.rawlen;) {
    const uint32_t most = Random()() % 2 ? 70 : 300000;
    const int32_t k = std::min<int32_t>(g.rawlen - at, 1 + static_cast<int32_t>(Random()() % most));
    g.spans.push_back({at, at + k, s.data() + at});
    at += k;
  }
}

}  // namespace

TEST(FastPathVocEdges, WholeListIsEveryFallingEdge) {
  // Long enough for stretches on threads of their own, whose borders fall anywhere.
  for (size_t len : {size_t{0}, size_t{1}, size_t{63}, size_t{65}, size_t{(3 << 20) + 37}}) {
    for (int32_t treshold : {0, 1, 127, 254, 255}) {
      std::vector<uint8_t> s = MixedBytes(len, treshold);
      if (len > 65536) {
        // Mostly an edge every second sample, so that the stretches' borders split waves.
        const uint8_t hi = static_cast<uint8_t>(std::min(255, treshold + 1));
        for (size_t i = 0; i < len; ++i)
          if (Random()() % 100 != 0) s[i] = i % 2 ? hi : static_cast<uint8_t>(treshold);
      }
      const std::vector<int32_t> plain = PlainEdges(s, treshold);
      for (bool spans : {false, true}) {
        Grab g;
        Load(g, s, spans, treshold);
        for (int32_t parts : {1, 3, 16})
          ASSERT_EQ(rlmgrab::AllVocEdges(g, treshold, parts), plain)
              << "length " << len << " threshold " << treshold << " spans " << spans << " parts " << parts;
      }
    }
  }
}

TEST(FastPathVocEdges, StreamReadsTheSameWavesFromTheWholeList) {
  for (int32_t treshold : {0, 127, 255}) {
    const std::vector<uint8_t> s = MixedBytes(200000, treshold);
    for (bool spans : {false, true}) {
      Grab own, whole;
      Load(own, s, spans, treshold);
      Load(whole, s, spans, treshold);
      std::vector<int32_t> edges;
      ASSERT_TRUE(rlmgrab::ShareVocEdges(whole, edges, 4));
      whole.all_edges = &edges;
      whole.all_edges_treshold = treshold;
      int32_t waves = 0;
      while (own.dataleft) {
        // The decoders read waves again, jump ahead and peek at a few waves before reading them.
        const uint32_t r = Random()() % 64;
        int32_t to = -1;
        if (r == 0) to = own.last;
        if (r == 1) to = std::min(own.rawlen - 1, own.cur + static_cast<int32_t>(Random()() % 5000));
        if (r == 2) to = std::max(0, own.cur - static_cast<int32_t>(Random()() % 300));
        if (to >= 0) own.cur = whole.cur = to;
        if (r == 3) {
          int32_t a[8], b[8];
          const bool peek = rlmgrab::PeekVocWaves(own, 8, a);
          ASSERT_EQ(rlmgrab::PeekVocWaves(whole, 8, b), peek) << "wave " << waves;
          if (peek) {
            ASSERT_TRUE(std::equal(a, a + 8, b));
            rlmgrab::TakeVocWaves(own, 5);
            rlmgrab::TakeVocWaves(whole, 5);
          }
        }
        const int32_t w = rlmgrab::GetWave(own);
        ASSERT_EQ(rlmgrab::GetWave(whole), w) << "threshold " << treshold << " spans " << spans << " wave " << waves;
        ASSERT_EQ(whole.cur, own.cur);
        ASSERT_EQ(whole.last, own.last);
        ASSERT_EQ(whole.dataleft, own.dataleft);
        ++waves;
      }
      // Another threshold than the list's: the window scans for itself again.
      own.Treshold = whole.Treshold = treshold == 127 ? 100 : 127;
      own.cur = whole.cur = own.last = whole.last = 0;
      own.dataleft = whole.dataleft = 1;
      for (int i = 0; i < 1000 && own.dataleft; ++i) {
        ASSERT_EQ(rlmgrab::GetWave(whole), rlmgrab::GetWave(own));
        ASSERT_EQ(whole.cur, own.cur);
      }
    }
  }
}
