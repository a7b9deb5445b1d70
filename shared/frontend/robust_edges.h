// The robust front end for worn tapes: turns 8-bit samples into the signal's crossings, placed
// between samples, for the decoders that measure waves and pulses from sound.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// How the samples are cut.
struct EdgeSettings {
  int32_t rate = 44100;          // samples per second (above 0)
  int32_t fixed_treshold = -1;   // 0-255: a fixed midpoint just above this level; -1: tracked
  double hysteresis = 0.32;      // the dead band's half width, as a share of half the swing
  double min_half_cycles = 64;   // halves shorter than this (C64 clock cycles) are glitches
  // The dead band's half width is at most this share of how far the last half reached beyond
  // the midpoint (0: the swing alone sets it), so that waves a filter shrank still cross it.
  double peak_band = 0.2;
  // At `smooth_from_rate` Hz and above, each sample is averaged with its two neighbours (1:2:1)
  // before it is cut, which halves the noise's power and delays every crossing alike; at lower
  // rates a sample is already long against the shortest half.
  int32_t smooth_from_rate = 32000;
  // Above 0: the samples are taken to have come through a first-order high-pass of this corner
  // (Hz), as an AC-coupled input gives, which makes each half droop toward the middle; a leaky
  // integrator undoes it before the samples are smoothed and cut. 0: the samples as read.
  double restore_high_pass_hz = 0;
  // The integrator's leak (Hz, above 0): how fast what it has summed fades, which keeps a DC
  // offset and the noise's slow part from running away.
  double restore_leak_hz = 300;
  // With the high-pass undone, the samples pass this many more 1:2:1 stages (0 to 2) before
  // the smoothing above: undoing the droop raises the noise's slow part, and the restored
  // edges are slow enough to keep their place under the wider average.
  int32_t restore_smoothing = 2;
  // For the pulses built from the crossings (RobustPulseBytes): a pulse whose second half opens
  // a pause is taken to be twice its first half when its halves differ by more than this many
  // samples (0: as measured). A C64 writes a pulse's two halves alike; where a pause starts,
  // a slow swing or noise blurs where the second half ends.
  double pause_halves_apart = 1.5;
};

// The levels (and the integrator's memory) are kept to this many steps per sample level: two
// finders that start at different samples of the same signal then come to exactly the same
// levels once both have followed it for a while (a level that kept every bit would stay a
// rounding step apart forever), so that a long sampling can be read in pieces at once.
constexpr double kLevelGridSteps = 65536;
// Adding and taking away 2^52 rounds a double from 0 to 2^51 to the nearest whole number (ties
// to even, as std::nearbyint does in the default rounding mode) without a library call.
constexpr double kRoundingShift = 4503599627370496.0;
inline double NearestWhole(double v) {
  if (!(std::fabs(v) < kRoundingShift / 2)) return v;  // whole already
  return v >= 0 ? (v + kRoundingShift) - kRoundingShift : -((-v + kRoundingShift) - kRoundingShift);
}
// `v` on that grid (the nearest step).
inline double OnLevelGrid(double v) { return NearestWhole(v * kLevelGridSteps) / kLevelGridSteps; }
// How far a level on the grid moves toward a sample on the grid `gap` away from it, following
// it at `share` (0 to 1): that share of the gap in whole grid steps, rounded up, so that a
// level reaches a steady signal exactly instead of stopping short where one share of the gap
// rounds to nothing. Never past the sample: the gap is a whole number of steps.
inline double LevelStep(double gap, double share) {
  const double exact = std::fabs(gap) * share * kLevelGridSteps;  // below 2^24
  const double nearest = (exact + kRoundingShift) - kRoundingShift;
  // Rounded up without a branch: whether the nearest whole step lies below is a toss-up in noise.
  const double steps = (nearest + static_cast<double>(nearest < exact)) / kLevelGridSteps;
  return std::copysign(steps, gap);
}

// The glitch length of `settings` in samples: halves shorter than this are merged.
double GlitchSamples(const EdgeSettings& settings);

// What a finder adds up as it reads, kept apart from its course (levels, side, peaks) so that
// the sums of a piece read by another finder can be added: crossings found, the sums of the
// midpoint and of the band's half width at them (in steps of 1 / kTallySteps of a level, so
// that the sums add up the same in any grouping), and the samples each level followed.
constexpr double kTallySteps = 131072;
struct EdgeTallies {
  int64_t found = 0;
  int64_t mid_sum = 0, band_sum = 0;
  int64_t upper_seen = 0, lower_seen = 0;
  bool operator==(const EdgeTallies&) const = default;
};

// Where an EdgeFinder stands after a sample: all that its reading of later samples depends
// on (its first sample's index, the next sample's, the levels, midpoint, side, peaks, the
// samples remembered for smoothing and for the integrator, the crossing waiting), and its
// sums. The dead band is not kept: every sample works it out afresh from the levels and peak.
struct EdgeCourse {
  int64_t first = 0, index = 0;
  double upper = 0, lower = 0, mid = 127.5;
  double prev = 0, raw1 = 0, raw2 = 0, restore_in = 0, restore_out = 0;
  double restore_smooth[4] = {0, 0, 0, 0};
  double peak = 0, last_peak = 0, candidate = -1;
  bool high = false;
  EdgeTallies tallies;
};

// The mean of a tally `sum` over `found` crossings, in sample levels (0 with none).
inline double TallyMean(int64_t sum, int64_t found) {
  return found == 0 ? 0 : static_cast<double>(sum) / kTallySteps / static_cast<double>(found);
}

// One crossing of the midpoint: its position in samples from the first (a fraction between
// the two samples around it) and whether the signal rose.
struct Crossing {
  double at = 0;
  bool rising = false;
};

// Receives crossings in order, a stretch of them at a time, as they are found.
class CrossingSink {
 public:
  // The next `n` crossings at `c` (kept alive only for the call).
  virtual void Put(const Crossing* c, size_t n) = 0;

 protected:
  ~CrossingSink() = default;
};

// A sink that keeps every crossing it receives.
struct CrossingList final : CrossingSink {
  std::vector<Crossing> crossings;
  void Put(const Crossing* c, size_t n) override { crossings.insert(crossings.end(), c, c + n); }
};

// Removes, as the crossings stream by, every pair that bounds a half shorter than
// `min_samples`, so that a glitch joins the half it cut in two; passes the others on to `out`
// (kept alive by the caller while the merger is used) in stretches. A kept crossing lies at
// least `min_samples` after the one kept before it, so a new crossing can only remove the last
// kept one, and the crossing after a removal is always kept: a kept crossing is final once
// the next crossing leaves it, so only the last one has to wait. The crossings are gathered
// and merged a stretch at a time, away from the loop that finds them.
class GlitchMerger {
 public:
  GlitchMerger(double min_samples, CrossingSink& out) : min_samples_(min_samples), out_(&out) {}
  // Takes the next crossing, at or after the one before it.
  void Put(const Crossing& c) {
    held_[count_++] = c;
    if (count_ == kStretch) Full();
  }
  // Takes the next `n` crossings at `c` (kept alive only for the call), in order: the same as
  // putting them one by one.
  void Put(const Crossing* c, size_t n) {
    while (n > 0) {
      const size_t take = n < kStretch - count_ ? n : kStretch - count_;
      for (size_t k = 0; k < take; ++k) held_[count_ + k] = c[k];
      count_ += take;
      c += take;
      n -= take;
      if (count_ == kStretch) Full();
    }
  }
  // Passes on the crossings still held; the stream ends here.
  void Finish() { Merge(true); }
  // Passes the crossings from now on to `out` instead (kept alive by the caller); only when
  // none are held (after Finish).
  void SendTo(CrossingSink& out) { out_ = &out; }
  // Passes on the crossings still held but the last one kept, which it hands to the caller
  // instead (false when it holds none): the stream goes on elsewhere from there.
  bool FinishButLast(Crossing& last) {
    Merge(false);
    if (count_ == 0) return false;
    last = held_[0];
    count_ = 0;
    return true;
  }

 private:
  // Merges the held crossings and passes on the final ones (all of them at the end).
  void Merge(bool end);
  // The stretch is full: merged, or with no glitch length passed on as it came.
  void Full() {
    if (min_samples_ <= 0) {
      out_->Put(held_, count_);
      count_ = 0;
      return;
    }
    Merge(false);
  }
  static constexpr size_t kStretch = 1024;  // crossings held at most
  double min_samples_;
  CrossingSink* out_;
  size_t count_ = 0;  // crossings in held_; the first may be the last one kept before
  Crossing held_[kStretch];
};

// Follows the samples fed to it, in order, across as many calls as there are stretches.
// The midpoint lies halfway between the signal's high and low levels (running means of the
// samples beyond the dead band on each side), or at the fixed level; the dead band around it
// is a share of the levels' distance, and at most a share of how far the last half reached (a
// Schmitt trigger). At high rates the samples are smoothed before they are cut; crossings are
// placed among the samples as read all the same. A crossing counts once the signal
// reaches the far side of the band, and it is placed where the signal last passed the
// midpoint, interpolated between the two samples around it.
class EdgeFinder {
 public:
  // The crossings go to `sink`, which the caller keeps alive while the finder is used. The
  // first sample fed is sample 0; Resume(StartCourse(i)) starts a finder at sample i instead
  // (inside a sampling, where it learns the levels as from a sampling's start).
  EdgeFinder(const EdgeSettings& settings, CrossingSink& sink);
  // Reads `count` samples at `samples` (kept alive only for the call): the fast path, which
  // passes over runs of samples that leave every level and the side as they are.
  void Feed(const uint8_t* samples, size_t count);
  // The same, one sample at a time by the rule; Feed must give the same state, bit for bit.
  void FeedByRule(const uint8_t* samples, size_t count);
  // The crossings go to the sink as they are found, with every pair that bounds a glitch half
  // removed (the glitch joins the half around it); they alternate between rising and falling.
  // The merge holds the latest ones back (the last until the next shows it ends no glitch);
  // Finish passes them on. Called once, after the last samples (the means below count the
  // removed crossings too).
  void Finish();
  // Samples read so far (the index of the next sample).
  int64_t Samples() const { return index_; }
  // Where the finder stands (see EdgeCourse).
  EdgeCourse Course() const;
  // The course of a finder of these settings before its first sample, `first_index`.
  EdgeCourse StartCourse(int64_t first_index) const;
  // Takes up the course `c` of a finder of the same settings, as if it had read what that one
  // read (what the fast path remembered is forgotten). Only after Finish or before any sample.
  void Resume(const EdgeCourse& c);
  // Whether a finder of these settings does the same with every later sample from course `a`
  // as from `b`: the same sample, levels, midpoint, side, peaks, samples remembered for
  // smoothing and the integrator, counts that still change a level's share, and whether a
  // crossing was found yet.
  bool SameCourse(const EdgeCourse& a, const EdgeCourse& b) const;
  // Whether both levels have followed the signal long enough that their share is settled.
  bool Settled() const;
  // Sends the crossings from now on to `sink` (kept alive by the caller while the finder is
  // used). Only after Finish or before any sample.
  void SendTo(CrossingSink& sink) { merger_.SendTo(sink); }
  // The mean, over the crossings found, of the midpoint and of the dead band's half width
  // there, in sample levels (0 before any crossing).
  double MeanMidpoint() const { return MeanOf(mid_sum_); }
  double MeanBand() const { return MeanOf(band_sum_); }

 private:
  // One sample `y` as cut at index `i`: `x` is the sample as read it stands for, `ahead` the
  // newest sample read (all three the same unsmoothed).
  void Take(double y, double x, double ahead, int64_t i);
  // The sample `v` as cut: smoothed with the two samples before it, or `v` itself; then
  // remembers `v` among the last two samples. `centre` is set to the sample as read that the
  // result stands for (the one before `v` when smoothed).
  double Smoothed(double v, double& centre);
  // The sample `v` with the high-pass undone (see EdgeSettings::restore_high_pass_hz), and
  // through the stages of EdgeSettings::restore_smoothing (each delays it by one sample).
  double Restored(uint8_t v);
  // Where a crossing found at `at` (in samples as cut) lies among the samples as read: the
  // smoothing and each stage after an undone high-pass delay the signal by one sample; the
  // first sample stands for the ones before it.
  double Placed(double at) const {
    const double delay = (smooth_ ? 1 : 0) + restore_stages_;
    return delay > 0 ? (at - delay > 0 ? at - delay : 0) : at;
  }
  // Smoothed, then Take: the rule's step for one sample.
  void Step(uint8_t v);
  // Whether the far level still comes in toward the near one (see Take): before the first
  // crossing, while it has followed no sample and the levels differ.
  bool StillLearning() const {
    return found_ == 0 && (high_ ? lower_seen_ == 0 : upper_seen_ == 0) && upper_ != lower_;
  }
  // The midpoint and the dead band's half width at the present levels.
  double MidpointNow() const;
  double BandNow() const;
  // What the rule does with one more sample `v` on side `high` at the present levels, whatever
  // the sample before: kMoves (run the rule), kStill or kCounted (nothing but the side's count),
  // kNotYet (run the rule: the side's mean still follows its first samples at a larger share).
  enum class Quiet : uint8_t { kMoves, kNotYet, kStill, kCounted };
  Quiet ClassifyQuiet(bool high, uint8_t v) const;

  double MeanOf(int64_t sum) const { return TallyMean(sum, found_); }
  // Counts a crossing found at the present midpoint with the band's half width `band` (the
  // midpoint is a whole number of tally steps; the band is cut to one).
  void Tally(double band) {
    ++found_;
    mid_sum_ += static_cast<int64_t>(mid_ * kTallySteps);
    band_sum_ += static_cast<int64_t>(band * kTallySteps);
  }

  EdgeSettings settings_;
  int64_t first_ = 0;  // the index of the first sample fed
  int64_t index_ = 0;
  double follow_ = 0;  // the levels' share of the way to each sample on their side
  double upper_ = 0, lower_ = 0, mid_ = 127.5, band_ = 0;
  double prev_ = 0;
  bool smooth_ = false;
  double raw1_ = 0, raw2_ = 0;  // the two samples before the next, as read
  bool restore_ = false;
  double restore_gain_ = 0, restore_pole_ = 0, restore_leak_ = 0;  // the integrator's steps
  double restore_in_ = 0, restore_out_ = 0;  // its last input (centred) and output
  int32_t restore_stages_ = 0;                // the 1:2:1 stages after it (restore_smoothing)
  double restore_smooth_[4] = {0, 0, 0, 0};   // per stage, the two samples before the next
  double peak_ = 0;       // the present half's farthest sample from the midpoint so far
  double last_peak_ = 0;  // how far the last finished half reached beyond the midpoint
  int64_t upper_seen_ = 0, lower_seen_ = 0;  // samples each level has followed
  int64_t mid_sum_ = 0, band_sum_ = 0;
  bool high_ = false;
  double candidate_ = -1;  // where the signal last passed the midpoint toward the far side
  // Hands a crossing on, through the glitch merge.
  void Emit(const Crossing& c) { merger_.Put(c); }
  GlitchMerger merger_;
  int64_t found_ = 0;  // crossings found
  // The fast path's memo of ClassifyQuiet per side and sample value, valid while its
  // generation is the present one and the last half reached as far as when it was made (the
  // band follows that reach); a change of either level starts a new generation. The reach
  // is compared rather than counted as a change, since a square whose midpoint is a little
  // off its centre reaches two values by turns, one on each side.
  struct QuietMemo {
    uint64_t generation = 0;
    double last_peak = 0;
    Quiet quiet = Quiet::kMoves;
  };
  QuietMemo quiet_memo_[2][256] = {};
  // The fast path's memo, per side and sample as cut (a multiple of a quarter level, smoothed
  // or not: 1021 values), of what the rule did with it after the sample as cut `before`, with
  // `centre` as the sample as read it stands for, while the levels stayed as they were; valid
  // in its generation and at the same reach of the last half (as for QuietMemo).
  static constexpr size_t kCutValues = 1021;
  struct StepMemo {
    uint64_t generation = 0;
    double last_peak = 0;
    double before = 0;
    double fraction = 0;  // where between the samples the signal passed the midpoint
    double band = 0;      // the dead band's half width then
    uint8_t centre = 0;
    bool toward = false, beyond = false, follows = false;
  };
  StepMemo step_memo_[2][kCutValues] = {};
  // Takes the sample as cut `y` (with `x` and `ahead` as for Take) by its memo, or by the rule
  // and remembers what it did.
  void TakeRemembered(double y, double x, double ahead);
  // The fast path's memo, per side and pair of sample values, of what the rule did with the
  // two samples smoothed across a step from a settled run of `from` to two samples `to`, the
  // first of which finishes no crossing; valid as StepMemo.
  struct EdgeMemo {
    uint64_t generation = 0;
    double last_peak = 0;
    double fraction1 = 0, fraction2 = 0;  // where each passed the midpoint, as in StepMemo
    double band2 = 0;                     // the dead band at the second
    uint8_t from = 0, to = 0;
    bool toward1 = false, follows1 = false, toward2 = false, beyond2 = false, follows2 = false;
  };
  EdgeMemo edge_memo_[2][256] = {};
  // Takes the samples `to`, `to` after a settled run of `from` (smoothed) by the memo, or by
  // TakeRemembered and remembers what they did.
  void TakeEdge(uint8_t from, uint8_t to);
  // From `k`, where the samples step from a settled run to a second sample of a new value, the
  // halves of a clean square (runs of two values by turns, each of three samples or more) that
  // the memos already know, at once; returns where it stopped (`k` when it took none).
  size_t SquareHalves(const uint8_t* samples, size_t k, size_t count);
  // SquareHalves's steps, over its state `r` (the finder's, kept apart meanwhile): the state
  // when the samples at `to` start a square; the first halves (up to four) by the memos, each
  // remembered for the halves that repeat it, and those repeated halves; returns where each
  // stopped. EndSquare hands the crossings on and takes the state back.
  struct SquareRun;
  void StartSquare(uint8_t to, SquareRun& r) const;
  size_t FirstSquareHalves(SquareRun& r, const uint8_t* samples, size_t k, size_t count) const;
  size_t RepeatSquareHalves(SquareRun& r, const uint8_t* samples, size_t k, size_t count);
  void EndSquare(SquareRun& r);
  uint64_t generation_ = 1;
  int64_t still_ = 0;  // samples since either level last moved
};

// The crossings of `count` samples at `samples` in one call.
std::vector<Crossing> FindCrossings(const uint8_t* samples, size_t count, const EdgeSettings& settings);

// Removes every pair of crossings that bounds a half shorter than `min_samples`, in order,
// so that a glitch joins the half it cut in two. Returns the crossings kept. The rule that
// GlitchMerger streams.
std::vector<Crossing> MergeGlitches(const std::vector<Crossing>& crossings, double min_samples);
