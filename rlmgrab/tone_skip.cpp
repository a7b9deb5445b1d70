#include "rlmgrab/tone_skip.h"

#include <bit>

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
constexpr int32_t kLeastVocTone = 64;

// SkipToTone over VOC waves, read 64 at a time from the edge window while 64 are listed. A
// tone's waves after its first two are below the midpoint and each similar to the one before,
// so only a stretch of such waves stops the jump: bit waves below the midpoint that are not
// all alike (a turbo loader's data read by a slower loader's tone search) are jumped over.
ToneSkip VocSkip(Grab& g, int32_t mid, int32_t longest) {
  ToneSkip skip{g.cur, g.cur};
  const int32_t start = g.cur, start_last = g.last;
  int32_t prev = -1, run = 0;
  bool done = false;
  int32_t w[64];
  while (!done && ListVocWaveEnds(g, 64)) {
    const int32_t* list = EdgeList(g.edge) + g.edge.at;
    const int32_t table =
        g.count_waves_cycle == g.cycle ? static_cast<int32_t>(g.count_waves.size()) : 0;
    const int32_t* waves = g.count_waves.data();
    int32_t from = g.cur;
    for (int i = 0; i < 64; ++i) {
      const int32_t c = list[i] - from;
      w[i] = c < table ? waves[c] : CountWave(g, c);
      from = list[i];
    }
    // Bit i of goes_on: wave i is below the midpoint and similar to the one before (the first
    // wave read has none before it here: it may go on a tone). Bit i of place: wave i is at the
    // midpoint or above and not similar to the one before, a place to start from.
    uint64_t goes_on = 0, place = 0;
    int32_t before = prev;
    for (int i = 0; i < 64; ++i) {
      const bool similar = before < 0 || SimilarWaves(w[i], before);
      const bool below = w[i] < mid;
      goes_on |= static_cast<uint64_t>(below && similar) << i;
      place |= static_cast<uint64_t>(!below && !similar) << i;
      before = w[i];
    }
    // The wave at which the first stretch of `longest` such waves in a row is complete (64:
    // none is here).
    int32_t k = 64;
    const int32_t lead = goes_on == ~uint64_t{0} ? 64 : std::countr_zero(~goes_on);
    if (run + lead >= longest) {
      k = longest - run - 1;
    } else if (longest <= 64 && lead < 64) {
      // Bit i of t: the `longest` waves from i on all go on.
      uint64_t t = goes_on;
      int32_t len = 1;
      while (2 * len <= longest) {
        t &= t >> len;
        len *= 2;
      }
      if (len < longest) t &= t >> (longest - len);
      if (t != 0) k = std::countr_zero(t) + longest - 1;
    }
    const auto wave_start = [&](int32_t i) { return i == 0 ? g.cur : list[i - 1]; };
    const uint64_t places = k == 64 ? place : place & ((uint64_t{1} << k) - 1);
    if (places != 0) skip.to = wave_start(63 - std::countl_zero(places));
    if (k < 64) {
      // A stretch that may be a tone: the searches read it, and jumps are tried again after it.
      skip.retry_at = wave_start(k);
      done = true;
      if (k > 0) TakeVocWaves(g, k);
      break;
    }
    run = lead == 64 ? run + 64 : std::countl_zero(~goes_on);
    prev = w[63];
    TakeVocWaves(g, 64);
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
      if (run + std::countr_zero(at_or_above) >= longest) {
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
          first = at + std::countr_zero(t);
          break;
        }
      }
      run = std::countl_zero(at_or_above);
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
