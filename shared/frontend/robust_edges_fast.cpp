// The robust front end's fast path: once the levels have settled, most samples change nothing
// but the count of their side, so whole runs of one value are passed over at once.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "shared/frontend/robust_edges.h"

namespace {

// The index of the first sample from `k` on that is not `v`, or `count`; eight at a time.
size_t RunEnd(const uint8_t* s, size_t k, size_t count, uint8_t v) {
  const uint64_t all = 0x0101010101010101ULL * v;
  while (k + 8 <= count) {
    uint64_t word;
    std::memcpy(&word, s + k, 8);
    const uint64_t differ = word ^ all;
    if (differ != 0) {
      // The lowest differing byte is the first in memory on a little-endian machine; elsewhere
      // the bytes are compared one by one.
      if constexpr (std::endian::native == std::endian::little)
        return k + static_cast<size_t>(std::countr_zero(differ)) / 8;
      while (s[k] == v) ++k;
      return k;
    }
    k += 8;
  }
  while (k < count && s[k] == v) ++k;
  return k;
}

// The farther from the midpoint of `peak` and `y` on side `high`: `y` only when it lies beyond
// `peak`, as the rule keeps a half's peak.
double FarthestOf(bool high, double peak, double y) {
  const double up = std::max(peak, y), down = std::min(peak, y);
  return high ? up : down;
}

// The memos are used once the levels have stayed as they are for this many samples.
constexpr int64_t kStillBeforeMemo = 16;

}  // namespace

EdgeFinder::Quiet EdgeFinder::ClassifyQuiet(bool high, uint8_t v) const {
  const double y = v;
  // The rule's steps in its order, each required to leave the state alone: the far level is
  // not pushed out, the sample cannot start or finish a crossing whatever came before it, and
  // the near level's running mean, if it follows, stays where it is at its settled share.
  if (high ? y < lower_ : upper_ < y) return Quiet::kMoves;
  if (StillLearning()) return Quiet::kMoves;
  const double mid = MidpointNow();
  const double band = BandNow();
  if (high ? (y < mid || y < mid - band) : (y > mid || y > mid + band)) return Quiet::kMoves;
  if (!(high ? y > mid + band : y < mid - band)) return Quiet::kStill;
  const int64_t seen = (high ? upper_seen_ : lower_seen_) + 1;
  const double share = std::max(follow_, 1.0 / static_cast<double>(seen));
  if (share != follow_) return Quiet::kNotYet;
  const double level = high ? upper_ : lower_;
  return level + LevelStep(y - level, share) == level ? Quiet::kCounted : Quiet::kMoves;
}

void EdgeFinder::Feed(const uint8_t* samples, size_t count) {
  // Restored samples are no longer the values read, so runs of one value mean nothing there.
  if (restore_) {
    FeedByRule(samples, count);
    return;
  }
  size_t k = 0;
  while (k < count) {
    const uint8_t v = samples[k];
    if (still_ < kStillBeforeMemo) {
      // The levels are moving (noise, or a signal still being learnt): the rule alone, with no
      // memo to keep.
      const double upper = upper_, lower = lower_;
      Step(v);
      ++k;
      if (upper != upper_ || lower != lower_) {
        ++generation_;
        still_ = 0;
      } else {
        ++still_;
      }
      continue;
    }
    // Smoothed, the sample as cut is the sample as read once the two before it were the same,
    // and a run of them leaves the two remembered samples as they are.
    const bool settled = !smooth_ || (index_ > first_ && raw1_ == v && raw2_ == v);
    if (settled) {
      QuietMemo& memo = quiet_memo_[high_][v];
      if (memo.generation != generation_ || memo.last_peak != last_peak_) {
        const Quiet quiet = ClassifyQuiet(high_, v);
        // kNotYet changes as the count grows, so it is asked again each time.
        memo = {quiet == Quiet::kNotYet ? 0 : generation_, last_peak_, quiet};
      }
      if (memo.quiet == Quiet::kStill || memo.quiet == Quiet::kCounted) {
        const size_t end = RunEnd(samples, k + 1, count, v);
        const int64_t run = static_cast<int64_t>(end - k);
        *(high_ ? &upper_seen_ : &lower_seen_) += memo.quiet == Quiet::kCounted ? run : 0;
        peak_ = FarthestOf(high_, peak_, v);
        prev_ = v;
        index_ += run;
        still_ += run;
        k = end;
        continue;
      }
    }
    // A step from a settled run to a second sample of the new value: both windows across it
    // at once.
    if (smooth_ && index_ > first_ && raw1_ == raw2_ && prev_ == raw1_ && k + 1 < count && samples[k + 1] == v) {
      const size_t after = SquareHalves(samples, k, count);
      if (after != k) {
        k = after;
        continue;
      }
      TakeEdge(static_cast<uint8_t>(raw1_), v);
      k += 2;
      continue;
    }
    double centre = 0;
    const double y = Smoothed(v, centre);
    TakeRemembered(y, centre, v);
    ++k;
  }
}

// SquareHalves's state: the finder's as the halves change it, the memos' midpoint and
// generation (which stay while the memos hold), and the crossings gathered for the merge.
struct EdgeFinder::SquareRun {
  // What one half of a clean square did, as the next half of its side repeats it: the value
  // it stepped to, its side before, where its crossing lay (sample i + shift, plus fraction),
  // the band it cut with (tally steps), the counts of the levels' samples, and the peak and
  // reach it left.
  struct Half {
    uint8_t to = 0;
    bool high = false;
    int64_t shift = 0;
    double fraction = 0;
    int64_t band_steps = 0;
    int64_t follows1 = 0, follows2 = 0;
    bool counted = false;
    double peak = 0, reach = 0;
  };
  uint8_t from = 0, to = 0;  // at k the samples step from a settled run of `from` to `to`
  bool high = false;
  double peak = 0, last_peak = 0, candidate = -1;
  int64_t index = 0, seen[2] = {0, 0}, still = 0;
  int64_t found = 0, mid_sum = 0, band_sum = 0;
  double mid = 0;
  uint64_t generation = 0;
  int64_t mid_steps = 0;  // Tally's midpoint steps
  // The last two halves, by the parity of their count. From the third half on, a half's peak
  // and the reach the half before left depend on nothing but its side and values, so the
  // fifth half on repeats the third and the fourth by turns but for the runs' lengths.
  Half done[2];
  size_t halves = 0;
  static constexpr size_t kStretch = 256;
  Crossing crossings[kStretch];
  size_t held = 0;
};

size_t EdgeFinder::SquareHalves(const uint8_t* samples, size_t k, size_t count) {
  // The steps of TakeEdge's memo and of the quiet runs, half after half, with the memos of the
  // two edges and the two runs checked as they are used and the state kept apart meanwhile.
  // The crossings are gathered in a stretch of their own and handed to the merge in stretches.
  SquareRun r;
  StartSquare(samples[k], r);
  const size_t start = k;
  k = FirstSquareHalves(r, samples, k, count);
  if (r.halves == 4) k = RepeatSquareHalves(r, samples, k, count);
  if (k == start) return k;
  EndSquare(r);
  return k;
}

void EdgeFinder::StartSquare(uint8_t to, SquareRun& r) const {
  r.from = static_cast<uint8_t>(raw1_);
  r.to = to;
  r.high = high_;
  r.peak = peak_;
  r.last_peak = last_peak_;
  r.candidate = candidate_;
  r.index = index_;
  r.seen[0] = lower_seen_;
  r.seen[1] = upper_seen_;
  r.still = still_;
  r.found = found_;
  r.mid_sum = mid_sum_;
  r.band_sum = band_sum_;
  r.mid = mid_;
  r.generation = generation_;
  r.mid_steps = static_cast<int64_t>(mid_ * kTallySteps);
}

size_t EdgeFinder::FirstSquareHalves(SquareRun& r, const uint8_t* samples, size_t k, size_t count) const {
  while (r.halves < 4 && k + 1 < count && samples[k] == r.to && samples[k + 1] == r.to) {
    const EdgeMemo& edge = edge_memo_[r.high][(r.from * 5u + r.to) & 255u];
    if (!(edge.generation == r.generation && edge.last_peak == r.last_peak && edge.from == r.from &&
          edge.to == r.to && edge.beyond2))
      break;
    // The run of `to` from the edge's two samples on must end inside this stretch, with the
    // new side's memo for `to` quiet at the reach this edge leaves.
    const size_t end = RunEnd(samples, k + 2, count, r.to);
    if (end - k < 3 || end >= count) break;
    const double a = r.from, b = r.to;
    const double y1 = (a + 2 * a + b) / 4, y2 = (a + 2 * b + b) / 4;
    double p = FarthestOf(r.high, r.peak, y1);
    p = FarthestOf(r.high, p, y2);
    const double reach = std::fabs(p - r.mid);
    const QuietMemo& quiet = quiet_memo_[!r.high][r.to];
    if (!(quiet.generation == r.generation && quiet.last_peak == reach &&
          (quiet.quiet == Quiet::kStill || quiet.quiet == Quiet::kCounted)))
      break;
    SquareRun::Half& half = r.done[r.halves & 1];
    half = {r.to, r.high, 1, 0, static_cast<int64_t>(edge.band2 * kTallySteps), edge.follows1, edge.follows2,
            quiet.quiet == Quiet::kCounted};
    const int64_t i = r.index;
    if (edge.toward1) r.candidate = static_cast<double>(i - 1) + edge.fraction1;
    r.seen[r.high] += edge.follows1;
    if (edge.toward2) r.candidate = static_cast<double>(i) + edge.fraction2;
    // Where the crossing lies, as the next halves of this side find it (a crossing leaves no
    // candidate behind, so from the second half on it comes from this half alone).
    if (edge.toward2) {
      half.shift = 0;
      half.fraction = edge.fraction2;
    } else if (edge.toward1) {
      half.shift = -1;
      half.fraction = edge.fraction1;
    }
    r.last_peak = reach;
    r.crossings[r.held++] = {Placed(r.candidate >= 0 ? r.candidate : static_cast<double>(i + 1)), !r.high};
    // Tally's steps, with the band this edge cut with.
    ++r.found;
    r.mid_sum += r.mid_steps;
    r.band_sum += half.band_steps;
    r.high = !r.high;
    r.candidate = -1;
    r.seen[r.high] += edge.follows2;
    const int64_t run = static_cast<int64_t>(end - k) - 2;
    r.seen[r.high] += half.counted ? run : 0;
    r.peak = FarthestOf(r.high, y2, b);
    half.peak = r.peak;
    half.reach = reach;
    r.index += static_cast<int64_t>(end - k);
    r.still += run;
    k = end;
    std::swap(r.from, r.to);
    ++r.halves;
  }
  return k;
}

size_t EdgeFinder::RepeatSquareHalves(SquareRun& r, const uint8_t* samples, size_t k, size_t count) {
  // The halves repeat, the third's and the fourth's by turns: each takes only its run's length
  // from the samples. The state in locals meanwhile.
  const SquareRun::Half done[2] = {r.done[0], r.done[1]};
  int64_t seen_low = r.seen[0], seen_high = r.seen[1];
  int64_t index = r.index, still = r.still, found = r.found, mid_sum = r.mid_sum, band_sum = r.band_sum;
  const int64_t mid_steps = r.mid_steps;
  Crossing* const crossings = r.crossings;
  size_t held = r.held;
  size_t turn = 0;  // the next half is done[turn]
  for (;; turn ^= 1) {
    const SquareRun::Half& half = done[turn];
    if (!(k + 1 < count && samples[k] == half.to && samples[k + 1] == half.to)) break;
    const size_t end = RunEnd(samples, k + 2, count, half.to);
    if (end - k < 3 || end >= count) break;
    crossings[held++] = {Placed(static_cast<double>(index + half.shift) + half.fraction), !half.high};
    if (held == SquareRun::kStretch) {
      merger_.Put(crossings, held);
      held = 0;
    }
    ++found;
    mid_sum += mid_steps;
    band_sum += half.band_steps;
    const int64_t run = static_cast<int64_t>(end - k) - 2;
    const int64_t after = half.follows2 + (half.counted ? run : 0);
    seen_high += half.high ? half.follows1 : after;
    seen_low += half.high ? after : half.follows1;
    index += static_cast<int64_t>(end - k);
    still += run;
    k = end;
  }
  // The state the last half taken left.
  const SquareRun::Half& last = done[turn ^ 1];
  r.seen[0] = seen_low;
  r.seen[1] = seen_high;
  r.index = index;
  r.still = still;
  r.found = found;
  r.mid_sum = mid_sum;
  r.band_sum = band_sum;
  r.held = held;
  r.high = !last.high;
  r.peak = last.peak;
  r.last_peak = last.reach;
  r.from = last.to;
  return k;
}

void EdgeFinder::EndSquare(SquareRun& r) {
  merger_.Put(r.crossings, r.held);
  high_ = r.high;
  peak_ = r.peak;
  last_peak_ = r.last_peak;
  candidate_ = r.candidate;
  index_ = r.index;
  lower_seen_ = r.seen[0];
  upper_seen_ = r.seen[1];
  still_ = r.still;
  found_ = r.found;
  mid_sum_ = r.mid_sum;
  band_sum_ = r.band_sum;
  prev_ = r.from;  // the value of the last run (the names swapped after it)
  raw1_ = raw2_ = r.from;
}

void EdgeFinder::TakeEdge(uint8_t from, uint8_t to) {
  EdgeMemo& memo = edge_memo_[high_][(from * 5u + to) & 255u];
  if (memo.generation == generation_ && memo.last_peak == last_peak_ && memo.from == from && memo.to == to) {
    // The two steps of TakeRemembered's memo in one; the first finishes no crossing.
    const double a = from, b = to;
    const double y1 = (a + 2 * a + b) / 4, y2 = (a + 2 * b + b) / 4;
    const int64_t i = index_;
    index_ += 2;
    // The side alternates from edge to edge, so the steps pick their side's values rather than
    // branch on it.
    if (memo.toward1) candidate_ = static_cast<double>(i - 1) + memo.fraction1;
    peak_ = FarthestOf(high_, peak_, y1);
    *(high_ ? &upper_seen_ : &lower_seen_) += memo.follows1;
    if (memo.toward2) candidate_ = static_cast<double>(i) + memo.fraction2;
    peak_ = FarthestOf(high_, peak_, y2);
    if (memo.beyond2) {
      last_peak_ = std::fabs(peak_ - mid_);
      peak_ = y2;
      Emit({Placed(candidate_ >= 0 ? candidate_ : static_cast<double>(i + 1)), !high_});
      Tally(memo.band2);
      high_ = !high_;
      candidate_ = -1;
    }
    *(high_ ? &upper_seen_ : &lower_seen_) += memo.follows2;
    prev_ = y2;
    raw2_ = raw1_ = b;
    return;
  }
  const uint64_t generation = generation_;
  const double last_peak = last_peak_;
  const bool high = high_;
  const int64_t upper_seen = upper_seen_, lower_seen = lower_seen_;
  const int64_t found = found_;
  double centre = 0;
  const double before1 = prev_;
  const double y1 = Smoothed(to, centre);
  TakeRemembered(y1, centre, to);
  const bool follows1 = (high ? upper_seen_ : lower_seen_) != (high ? upper_seen : lower_seen);
  const int64_t upper_seen1 = upper_seen_, lower_seen1 = lower_seen_;
  const double mid1 = mid_;
  const bool beyond1 = found_ != found;
  // The band the second step cuts with (a remembered step leaves band_ as it was).
  const double band2 = BandNow();
  const double y2 = Smoothed(to, centre);
  TakeRemembered(y2, centre, to);
  // Kept only when neither step moved a level, both sides had followed a sample before (see
  // TakeRemembered), and each side that followed has its settled share.
  if (beyond1 || generation_ != generation || upper_seen == 0 || lower_seen == 0) return;
  const bool follows2 = (high_ ? upper_seen_ : lower_seen_) != (high_ ? upper_seen1 : lower_seen1);
  if (follows1 && std::max(follow_, 1.0 / static_cast<double>(high ? upper_seen1 : lower_seen1)) != follow_) return;
  if (follows2 && std::max(follow_, 1.0 / static_cast<double>(high_ ? upper_seen_ : lower_seen_)) != follow_) return;
  memo = {generation,
          last_peak,
          (mid1 - before1) / (y1 - before1),
          (mid_ - y1) / (y2 - y1),
          band2,
          from,
          to,
          high ? (before1 >= mid1 && y1 < mid1) : (before1 <= mid1 && y1 > mid1),
          follows1,
          high ? (y1 >= mid_ && y2 < mid_) : (y1 <= mid_ && y2 > mid_),
          found_ != found,
          follows2};
}

void EdgeFinder::TakeRemembered(double y, double x, double ahead) {
  // Unrestored, every sample as cut is a multiple of a quarter level in [0, 255].
  StepMemo& memo = step_memo_[high_][static_cast<size_t>(y * 4)];
  const double before = prev_;
  if (index_ > first_ && memo.generation == generation_ && memo.last_peak == last_peak_ &&
      memo.before == before && static_cast<double>(memo.centre) == x) {
    // The rule's steps with the levels as they were: only the crossing, the peaks and the
    // counts move. The midpoint is still the one the rule last set, since a memo is kept
    // only after the rule ran in this generation.
    const int64_t i = index_++;
    if (memo.toward) candidate_ = static_cast<double>(i - 1) + memo.fraction;
    if (high_ ? y > peak_ : y < peak_) peak_ = y;
    if (memo.beyond) {
      last_peak_ = std::fabs(peak_ - mid_);
      peak_ = y;
      Emit({Placed(candidate_ >= 0 ? candidate_ : static_cast<double>(i)), !high_});
      Tally(memo.band);
      high_ = !high_;
      candidate_ = -1;
    }
    if (memo.follows) ++(high_ ? upper_seen_ : lower_seen_);
    prev_ = y;
    return;
  }
  const double upper = upper_, lower = lower_, last_peak = last_peak_;
  const bool high = high_;
  const int64_t found = found_;
  const int64_t upper_seen = upper_seen_, lower_seen = lower_seen_;
  const bool first = index_ == first_;
  Take(y, x, ahead, index_++);
  if (upper != upper_ || lower != lower_) {
    ++generation_;
    still_ = 0;
    return;
  }
  ++still_;
  // Until a side's level has followed a sample, the far level is pushed out by the newest
  // sample as read, which the memo does not know; counts only grow, so once both have, they
  // stay so.
  if (first || upper_seen == 0 || lower_seen == 0) return;
  // Remembered only once the side that followed the sample has its settled share, which
  // every later count keeps.
  const int64_t seen = high_ ? upper_seen_ : lower_seen_;
  const bool follows = seen != (high_ ? upper_seen : lower_seen);
  if (follows && std::max(follow_, 1.0 / static_cast<double>(seen)) != follow_) return;
  memo = {generation_,
          last_peak,
          before,
          (mid_ - before) / (y - before),
          band_,
          static_cast<uint8_t>(x),
          high ? (before >= mid_ && y < mid_) : (before <= mid_ && y > mid_),
          found_ != found,
          follows};
}
