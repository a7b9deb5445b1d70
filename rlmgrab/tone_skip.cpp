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
ToneSkip SkipToTone(const Grab& g, int32_t p_len, int32_t s_len, int32_t min_len) {
  ToneSkip skip{g.cur, g.cur};
  if (!g.tap || min_len < 16 || g.cur < 0 || g.cur >= g.rawlen) return skip;
  const int32_t mid = p_len + (s_len - p_len) / 2;
  // A tone of min_len waves holds min_len - 2 below the midpoint in a row; stop well before.
  const int32_t longest = min_len / 2;
  const uint8_t* p = TapBytes(g);
  const int32_t zero = TapZeroWave(g);
  const auto wave = [&](int32_t i) { return p[i] != 0 ? kTapWave[p[i]] : zero; };
  // The last wave is left to the search, which ends the stream there.
  const int32_t end = g.rawlen - 1;
  // Pulse bytes 1 to `cut` are below the midpoint (the waves grow with the byte).
  int32_t cut = 0;
  while (cut < 255 && kTapWave[cut + 1] < mid) ++cut;
  // The waves below the midpoint from i on, many at a time; returns the first one at or above.
  // Most stretches are a wave or two: those go one by one, longer ones many at a time.
  const auto past_short = [&](int32_t i) {
    for (int32_t n = 0; i < end; ++n) {
      if (n >= 16 && p[i] != 0 && p[i] <= cut) {
        i += TapRunInRange(p + i, end - i, 1, static_cast<uint8_t>(cut));
      } else if (wave(i) < mid) {
        ++i;
      } else {
        break;
      }
    }
    return i;
  };
  int32_t prev = wave(g.cur), run = prev < mid ? 1 : 0;
  int32_t i = g.cur + 1;
  while (i < end) {
    const int32_t w = wave(i);
    if (w < mid) {
      prev = w;
      ++i;
      if (++run >= longest) break;
      continue;
    }
    run = 0;
    if (!SimilarWaves(w, prev)) skip.to = i;
    prev = w;
    ++i;
  }
  // Inside a long stretch below the midpoint no wave is a place to start from: try again
  // after it.
  skip.retry_at = i >= end ? g.rawlen : past_short(i);
  return skip;
}

}  // namespace rlmgrab
