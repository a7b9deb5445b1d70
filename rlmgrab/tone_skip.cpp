#include "rlmgrab/tone_skip.h"

#include "rlmgrab/rom_loader.h"
#include "rlmgrab/tap_scan.h"
#include "rlmgrab/wave_stream.h"

namespace rlmgrab {

// A tone search reads waves until two similar ones, then on while the waves stay below the
// midpoint and similar; a tone shorter than min_len ends its call, and the next call starts
// with the wave that ended it. A wave at the midpoint or above that is not similar to the one
// before leaves every call the same way: whether it ended a tone or was read while looking
// for two similar waves, the next wave is read after it with nothing else remembered. Such a
// wave is a place to start from, as long as no stretch of waves below the midpoint long
// enough to be a tone lies before it.
namespace {

// The least tone length for which VOC waves are jumped over.
constexpr int32_t kLeastVocTone = 256;

// SkipToTone over VOC waves, read 64 at a time from the edge window while 64 are listed.
ToneSkip VocSkip(Grab& g, int32_t mid, int32_t longest) {
  ToneSkip skip{g.cur, g.cur};
  const int32_t start = g.cur, start_last = g.last;
  int32_t prev = -1, run = 0;
  bool done = false;
  while (!done && ListVocWaveEnds(g, 64)) {
    const int32_t* list = EdgeList(g.edge) + g.edge.at;
    int32_t from = g.cur, i = 0;
    for (; i < 64; ++i) {
      const int32_t w = CountWave(g, list[i] - from);
      if (w < mid) {
        if (++run >= longest) {
          // A stretch that may be a tone: the searches read it, and jumps are tried again
          // after it.
          skip.retry_at = from;
          done = true;
          break;
        }
      } else {
        run = 0;
        if (prev >= 0 && !SimilarWaves(w, prev)) skip.to = from;
      }
      prev = w;
      from = list[i];
    }
    if (i > 0) TakeVocWaves(g, i);
  }
  // Fewer than 64 waves left: those are the search's, and no jump is tried again.
  if (!done) skip.retry_at = g.rawlen;
  g.cur = start;
  g.last = start_last;
  return skip;
}

}  // namespace

ToneSkip SkipToTone(Grab& g, int32_t p_len, int32_t s_len, int32_t min_len) {
  ToneSkip skip{g.cur, g.cur};
  if (min_len < 16 || g.cur < 0 || g.cur >= g.rawlen) return skip;
  const int32_t mid = p_len + (s_len - p_len) / 2;
  // A tone of min_len waves holds min_len - 2 below the midpoint in a row; stop well before.
  const int32_t longest = min_len / 2;
  // Over VOC waves a jump costs reading the waves twice: only worth it for the long tones.
  if (!g.tap) return min_len >= kLeastVocTone ? VocSkip(g, mid, longest) : skip;
  const uint8_t* p = TapBytes(g);
  const int32_t zero = TapZeroWave(g);
  const auto wave = [&](int32_t i) { return p[i] != 0 ? kTapWave[p[i]] : zero; };
  // The last wave is left to the search, which ends the stream there.
  const int32_t end = g.rawlen - 1;
  // Pulse bytes 1 to `cut` are below the midpoint (the waves grow with the byte).
  int32_t cut = 0;
  while (cut < 255 && kTapWave[cut + 1] < mid) ++cut;
  const bool zero_long = zero >= mid;
  // The first wave of the first stretch of `longest` waves below the midpoint in [g.cur, end),
  // 64 waves at a time (bit i of `at_or_above`: wave at + i is at the midpoint or above).
  int32_t run = 0;  // waves below the midpoint right before `at`
  int32_t at = g.cur, first = -1;
  while (at < end && first < 0) {
    if (end - at >= 64) {
      const TapClasses m = TapClasses64(p + at, static_cast<uint8_t>(cut), 255);
      const uint64_t at_or_above = m.above1 | (zero_long ? m.zeros : 0);
      if (at_or_above == 0) {
        run += 64;
        at += 64;
        if (run >= longest) first = at - run;
        continue;
      }
      if (run + __builtin_ctzll(at_or_above) >= longest) {
        first = at - run;
        break;
      }
      if (longest < 64) {
        // Bit i of `t`: the `longest` waves from at + i are all below the midpoint.
        uint64_t t = ~at_or_above;
        int32_t len = 1;
        while (2 * len <= longest) {
          t &= t >> len;
          len *= 2;
        }
        if (len < longest) t &= t >> (longest - len);
        if (t != 0) {
          first = at + __builtin_ctzll(t);
          break;
        }
      }
      run = __builtin_clzll(at_or_above);
      at += 64;
      continue;
    }
    if (wave(at) < mid) {
      if (++run >= longest) first = at - run + 1;
    } else {
      run = 0;
    }
    ++at;
  }
  // The last place to start from before it: a wave at the midpoint or above that is not
  // similar to the one before.
  const int32_t before = first >= 0 ? first : end;
  for (int32_t i = before - 1; i > g.cur; --i) {
    const int32_t w = wave(i);
    if (w >= mid && !SimilarWaves(w, wave(i - 1))) {
      skip.to = i;
      break;
    }
  }
  if (first < 0) {
    skip.retry_at = g.rawlen;
    return skip;
  }
  // Inside a long stretch below the midpoint no wave is a place to start from: try again
  // after it.
  int32_t i = first;
  while (i < end) {
    if (p[i] != 0 && p[i] <= cut) {
      i += TapRunInRange(p + i, end - i, 1, static_cast<uint8_t>(cut));
    } else if (wave(i) < mid) {
      ++i;
    } else {
      break;
    }
  }
  skip.retry_at = i;
  return skip;
}

}  // namespace rlmgrab
