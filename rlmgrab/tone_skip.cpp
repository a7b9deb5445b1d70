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

// Bit i of the result: bits i to i + len - 1 of `bits` are all set (len 1 to 64).
inline uint64_t RunStarts(uint64_t bits, int32_t len) {
  int32_t have = 1;
  while (2 * have <= len) {
    bits &= bits >> have;
    have *= 2;
  }
  if (have < len) bits &= bits >> (len - have);
  return bits;
}

// The 64 waves of VOC input from g.cur that end at list[0, 64), into w[0, 64).
inline void ReadVocWaves64(Grab& g, const int32_t* list, int32_t* w) {
  const int32_t table =
      g.count_waves_cycle == g.cycle ? static_cast<int32_t>(g.count_waves.size()) : 0;
  const int32_t* waves = g.count_waves.data();
  int32_t from = g.cur;
  for (int i = 0; i < 64; ++i) {
    const int32_t c = list[i] - from;
    w[i] = c < table ? waves[c] : CountWave(g, c);
    from = list[i];
  }
}

// What 64 waves are to a tone search. Bit i of goes_on: wave i is below the midpoint and
// similar to the one before (a first wave with none before it may go on a tone). Bit i of
// place: wave i is at the midpoint or above and not similar to the one before, a place to
// start from.
struct ToneBits {
  uint64_t goes_on = 0, place = 0;
};

// The ToneBits of w[0, 64) below `mid`, the wave before them `before` (-1: none).
inline ToneBits ClassifyWaves(const int32_t* w, int32_t before, int32_t mid) {
  ToneBits bits;
  for (int i = 0; i < 64; ++i) {
    const bool similar = before < 0 || SimilarWaves(w[i], before);
    const bool below = w[i] < mid;
    bits.goes_on |= static_cast<uint64_t>(below && similar) << i;
    bits.place |= static_cast<uint64_t>(!below && !similar) << i;
    before = w[i];
  }
  return bits;
}

// The wave among 64 at which the first stretch of `longest` waves in a row that go on is
// complete, `run` of them right before the 64; 64 when none is.
inline int32_t StretchCompleteAt(uint64_t goes_on, int32_t run, int32_t longest) {
  const int32_t lead = goes_on == ~uint64_t{0} ? 64 : std::countr_zero(~goes_on);
  if (run + lead >= longest) return longest - run - 1;
  if (longest <= 64 && lead < 64) {
    const uint64_t t = RunStarts(goes_on, longest);
    if (t != 0) return std::countr_zero(t) + longest - 1;
  }
  return 64;
}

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
    ReadVocWaves64(g, list, w);
    const ToneBits bits = ClassifyWaves(w, prev, mid);
    const int32_t k = StretchCompleteAt(bits.goes_on, run, longest);
    const auto wave_start = [&](int32_t i) { return i == 0 ? g.cur : list[i - 1]; };
    const uint64_t places = k == 64 ? bits.place : bits.place & ((uint64_t{1} << k) - 1);
    if (places != 0) skip.to = wave_start(63 - std::countl_zero(places));
    if (k < 64) {
      // A stretch that may be a tone: the searches read it, and jumps are tried again after it.
      skip.retry_at = wave_start(k);
      done = true;
      if (k > 0) TakeVocWaves(g, k);
      break;
    }
    run = bits.goes_on == ~uint64_t{0} ? run + 64 : std::countl_zero(~bits.goes_on);
    prev = w[63];
    TakeVocWaves(g, 64);
  }
  // Fewer than 64 waves left: those are the search's, and no jump is tried again.
  if (!done) skip.retry_at = g.rawlen;
  g.cur = start;
  g.last = start_last;
  return skip;
}

// TAP pulse bytes as a tone search with midpoint `mid` reads them.
struct TapTone {
  const uint8_t* p;
  int32_t zero;    // the wave of a pulse byte 0
  int32_t mid;
  int32_t cut;     // pulse bytes 1 to cut are below the midpoint (the waves grow with the byte)
  bool zero_long;  // a pulse byte 0 is at the midpoint or above
  int32_t Wave(int32_t i) const { return p[i] != 0 ? kTapWave[p[i]] : zero; }
};

TapTone TapToneOf(const Grab& g, int32_t mid) {
  TapTone t{TapBytes(g), TapZeroWave(g), mid, 0, false};
  while (t.cut < 255 && kTapWave[t.cut + 1] < mid) ++t.cut;
  t.zero_long = t.zero >= mid;
  return t;
}

// The first wave of the first stretch of `longest` waves below the midpoint in [from, end), 64
// waves at a time (bit i of `at_or_above`: wave at + i is at the midpoint or above); -1: none.
int32_t FirstStretch(const TapTone& t, int32_t from, int32_t end, int32_t longest) {
  int32_t run = 0;  // waves below the midpoint right before `at`
  for (int32_t at = from; at < end;) {
    if (end - at < 64) {
      if (t.Wave(at) < t.mid) {
        if (++run >= longest) return at - run + 1;
      } else {
        run = 0;
      }
      ++at;
      continue;
    }
    const TapClasses m = TapClasses64(t.p + at, static_cast<uint8_t>(t.cut), 255);
    const uint64_t at_or_above = m.above1 | (t.zero_long ? m.zeros : 0);
    if (at_or_above == 0) {
      run += 64;
      at += 64;
      if (run >= longest) return at - run;
      continue;
    }
    if (run + std::countr_zero(at_or_above) >= longest) return at - run;
    if (longest < 64) {
      const uint64_t starts = RunStarts(~at_or_above, longest);
      if (starts != 0) return at + std::countr_zero(starts);
    }
    run = std::countl_zero(at_or_above);
    at += 64;
  }
  return -1;
}

// The last place to start from in (from, before): a wave at the midpoint or above that is not
// similar to the one before; `from` when there is none.
int32_t LastPlace(const TapTone& t, int32_t from, int32_t before) {
  for (int32_t i = before - 1; i > from; --i) {
    const int32_t w = t.Wave(i);
    if (w >= t.mid && !SimilarWaves(w, t.Wave(i - 1))) return i;
  }
  return from;
}

// Where the stretch of waves below the midpoint from `first` ends (`end` at the latest).
int32_t StretchEnd(const TapTone& t, int32_t first, int32_t end) {
  int32_t i = first;
  while (i < end) {
    if (t.p[i] != 0 && t.p[i] <= t.cut) {
      i += TapRunInRange(t.p + i, end - i, 1, static_cast<uint8_t>(t.cut));
    } else if (t.Wave(i) < t.mid) {
      ++i;
    } else {
      break;
    }
  }
  return i;
}

// SkipToTone over TAP pulse bytes: to the last place to start from before the first stretch
// that may be a tone; jumps are tried again after that stretch.
ToneSkip TapSkip(const Grab& g, int32_t mid, int32_t longest) {
  const TapTone t = TapToneOf(g, mid);
  // The last wave is left to the search, which ends the stream there.
  const int32_t end = g.rawlen - 1;
  const int32_t first = FirstStretch(t, g.cur, end, longest);
  ToneSkip skip{LastPlace(t, g.cur, first >= 0 ? first : end), g.rawlen};
  // Inside a long stretch below the midpoint no wave is a place to start from.
  if (first >= 0) skip.retry_at = StretchEnd(t, first, end);
  return skip;
}

}  // namespace

ToneSkip SkipToTone(Grab& g, int32_t p_len, int32_t s_len, int32_t min_len) {
  if (min_len < 16 || g.cur < 0 || g.cur >= g.rawlen) return {g.cur, g.cur};
  const int32_t mid = p_len + (s_len - p_len) / 2;
  // A tone of min_len waves holds min_len - 2 below the midpoint in a row; stop well before.
  const int32_t longest = min_len / 2;
  if (g.tap) return TapSkip(g, mid, longest);
  // Over VOC waves a jump costs reading the waves twice: only worth it for the long tones.
  return min_len >= kLeastVocTone ? VocSkip(g, mid, longest) : ToneSkip{g.cur, g.cur};
}

}  // namespace rlmgrab
