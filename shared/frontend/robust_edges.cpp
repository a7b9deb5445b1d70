#include "shared/frontend/robust_edges.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

// The high and low levels are running means of the samples on their side over about this long
// (seconds): several of the longest waves.
constexpr double kLevelSeconds = 0.005;
// The narrowest dead band, in sample levels: the width of the quantisation.
constexpr double kLeastBand = 1.5;

}  // namespace

double GlitchSamples(const EdgeSettings& settings) {
  return settings.min_half_cycles * settings.rate / 985248.0;
}

EdgeFinder::EdgeFinder(const EdgeSettings& settings, CrossingSink& sink)
    : settings_(settings), merger_(GlitchSamples(settings), sink) {
  follow_ = 1.0 - std::exp(-1.0 / (kLevelSeconds * settings.rate));
  smooth_ = settings.smooth_from_rate > 0 && settings.rate >= settings.smooth_from_rate;
  restore_ = settings.restore_high_pass_hz > 0;
  if (restore_) {
    // The high-pass y[n] = (x[n] - x[n-1]) / (1 + k) - (k - 1) / (k + 1) y[n-1] (bilinear), run
    // backwards with a leak: x[n] = leak x[n-1] + (1 + k) y[n] + (k - 1) y[n-1].
    const double k = std::tan(M_PI * std::min(settings.restore_high_pass_hz, 0.4 * settings.rate) / settings.rate);
    restore_gain_ = 1 + k;
    restore_pole_ = k - 1;
    restore_leak_ = std::exp(-2 * M_PI * std::max(settings.restore_leak_hz, 1e-3) / settings.rate);
    restore_stages_ = std::clamp(settings.restore_smoothing, 0, 2);
  }
  Resume(StartCourse(0));
}

double EdgeFinder::MidpointNow() const {
  return settings_.fixed_treshold < 0 ? (upper_ + lower_) / 2 : mid_;
}

double EdgeFinder::BandNow() const {
  double band = settings_.hysteresis * (upper_ - lower_) / 2;
  if (settings_.peak_band > 0 && last_peak_ > 0) band = std::min(band, settings_.peak_band * last_peak_);
  return std::max(kLeastBand, band);
}

namespace {

// One 1:2:1 stage: `v` averaged with the two samples before it, `before` and then `earlier`,
// which move on to `v` and `before`; the first sample (`first`) stands for the ones before it.
double OneTwoOne(double v, double& before, double& earlier, bool first) {
  if (first) before = earlier = v;
  const double y = (earlier + 2 * before + v) / 4;
  earlier = before;
  before = v;
  return y;
}

}  // namespace

double EdgeFinder::Restored(uint8_t v) {
  const double in = v - 127.5;
  restore_out_ = OnLevelGrid(restore_leak_ * restore_out_ + restore_gain_ * in + restore_pole_ * restore_in_);
  restore_in_ = in;
  double r = 127.5 + restore_out_;
  for (int32_t stage = 0; stage < restore_stages_; ++stage)
    r = OneTwoOne(r, restore_smooth_[2 * stage], restore_smooth_[2 * stage + 1], index_ == first_);
  return r;
}

double EdgeFinder::Smoothed(double v, double& centre) {
  centre = v;
  if (!smooth_) return v;
  // The sample as read that the average stands for: the one before `v`.
  if (index_ != first_) centre = raw1_;
  return OneTwoOne(v, raw1_, raw2_, index_ == first_);
}

void EdgeFinder::Step(uint8_t v) {
  double centre = 0;
  const double r = restore_ ? Restored(v) : v;
  const double y = Smoothed(r, centre);
  Take(y, centre, r, index_++);
}

void EdgeFinder::FeedByRule(const uint8_t* samples, size_t count) {
  for (size_t k = 0; k < count; ++k) Step(samples[k]);
}

void EdgeFinder::Take(double y, double x, double ahead, int64_t i) {
  if (i == first_) {
    upper_ = lower_ = OnLevelGrid(y);
    prev_ = peak_ = y;
    // A fixed midpoint tells the first sample's side; a tracked one has no levels yet, so the
    // first sample starts the low level.
    high_ = settings_.fixed_treshold >= 0 && y > mid_;
    return;
  }
  // Until the first crossing, a far level that has followed no sample first comes in toward
  // the near one at the levels' share: a first sample far from the signal (a click as the
  // recording starts) would otherwise hold it where no wave of the signal reaches.
  if (StillLearning()) [[unlikely]] {
    double& far = high_ ? lower_ : upper_;
    far += LevelStep((high_ ? upper_ : lower_) - far, follow_);
  }
  // A sample beyond the other side's level moves that level out to it, so that the levels find
  // the signal from the first wave on. Smoothed, the newest sample as read does so until the
  // level has followed a sample, so that the first step of a square moves the level as far as
  // the step; later the smoothed one, which a ringing edge's single samples do not overshoot.
  // The midpoint is halfway between the levels, the dead band a share of their distance.
  // (A level is on the grid, so a sample beyond it is beyond it on the grid too.)
  const double push = high_ ? (lower_seen_ == 0 ? ahead : y) : (upper_seen_ == 0 ? ahead : y);
  if (high_ ? push < lower_ : push > upper_) [[unlikely]]
    (high_ ? lower_ : upper_) = OnLevelGrid(push);
  mid_ = MidpointNow();
  band_ = BandNow();
  // Where the signal passed the midpoint toward the far side, between samples i - 1 and i.
  const bool toward = high_ ? (prev_ >= mid_ && y < mid_) : (prev_ <= mid_ && y > mid_);
  if (toward) candidate_ = static_cast<double>(i - 1) + (mid_ - prev_) / (y - prev_);
  // The half's farthest sample, whose distance sets the next band.
  if (high_ ? y > peak_ : y < peak_) peak_ = y;
  const bool beyond = high_ ? y < mid_ - band_ : y > mid_ + band_;
  if (beyond) {
    last_peak_ = std::fabs(peak_ - mid_);
    peak_ = y;
    Emit({Placed(candidate_ >= 0 ? candidate_ : static_cast<double>(i)), !high_});
    Tally(band_);
    high_ = !high_;
    candidate_ = -1;
  }
  // Then the level of the side the sample lies on follows it, when it lies beyond the dead band
  // (a slow swing through the middle, as in a pause, leaves the levels alone): a running mean
  // of that side, over all its samples while they are fewer than the mean's span. The mean
  // takes the sample as read (smoothed, the one at the middle of the average), so that the
  // steps of a clean square leave it at the square's own levels.
  if (high_ ? y > mid_ + band_ : y < mid_ - band_) {
    int64_t& seen = high_ ? upper_seen_ : lower_seen_;
    ++seen;
    const double share = std::max(follow_, 1.0 / static_cast<double>(seen));
    if (high_)
      upper_ += LevelStep(x - upper_, share);
    else
      lower_ += LevelStep(x - lower_, share);
  }
  prev_ = y;
}

void EdgeFinder::Finish() { merger_.Finish(); }

bool EdgeFinder::SameCourse(const EdgeCourse& a, const EdgeCourse& b) const {
  // A side's count matters while its mean still follows its first samples at a larger share.
  auto settled = [&](int64_t seen) { return std::max(follow_, 1.0 / static_cast<double>(seen)) == follow_; };
  auto counts_agree = [&](int64_t x, int64_t y) { return x == y || (x > 0 && y > 0 && settled(x) && settled(y)); };
  return a.index == b.index && a.upper == b.upper && a.lower == b.lower && a.mid == b.mid &&
         (a.tallies.found == 0) == (b.tallies.found == 0) &&
         a.prev == b.prev && a.raw1 == b.raw1 && a.raw2 == b.raw2 && a.restore_in == b.restore_in &&
         a.restore_out == b.restore_out &&
         std::equal(std::begin(a.restore_smooth), std::end(a.restore_smooth), std::begin(b.restore_smooth)) &&
         a.peak == b.peak && a.last_peak == b.last_peak && a.high == b.high &&
         a.candidate == b.candidate && (a.index > a.first) == (b.index > b.first) &&
         counts_agree(a.tallies.upper_seen, b.tallies.upper_seen) &&
         counts_agree(a.tallies.lower_seen, b.tallies.lower_seen);
}

bool EdgeFinder::Settled() const {
  auto settled = [&](int64_t seen) { return seen > 0 && std::max(follow_, 1.0 / static_cast<double>(seen)) == follow_; };
  return settled(upper_seen_) && settled(lower_seen_);
}

EdgeCourse EdgeFinder::Course() const {
  EdgeCourse c;
  c.first = first_;
  c.index = index_;
  c.upper = upper_;
  c.lower = lower_;
  c.mid = mid_;
  c.prev = prev_;
  c.raw1 = raw1_;
  c.raw2 = raw2_;
  c.restore_in = restore_in_;
  c.restore_out = restore_out_;
  std::copy(std::begin(restore_smooth_), std::end(restore_smooth_), std::begin(c.restore_smooth));
  c.peak = peak_;
  c.last_peak = last_peak_;
  c.candidate = candidate_;
  c.high = high_;
  c.tallies = {found_, mid_sum_, band_sum_, upper_seen_, lower_seen_};
  return c;
}

EdgeCourse EdgeFinder::StartCourse(int64_t first_index) const {
  EdgeCourse c;
  c.first = c.index = first_index;
  // A fixed midpoint sits just above its level; a tracked one starts at the middle of the range.
  c.mid = settings_.fixed_treshold >= 0 ? settings_.fixed_treshold + 0.5 : 127.5;
  return c;
}

void EdgeFinder::Resume(const EdgeCourse& c) {
  first_ = c.first;
  index_ = c.index;
  upper_ = c.upper;
  lower_ = c.lower;
  mid_ = c.mid;
  prev_ = c.prev;
  raw1_ = c.raw1;
  raw2_ = c.raw2;
  restore_in_ = c.restore_in;
  restore_out_ = c.restore_out;
  std::copy(std::begin(c.restore_smooth), std::end(c.restore_smooth), std::begin(restore_smooth_));
  peak_ = c.peak;
  last_peak_ = c.last_peak;
  candidate_ = c.candidate;
  high_ = c.high;
  found_ = c.tallies.found;
  mid_sum_ = c.tallies.mid_sum;
  band_sum_ = c.tallies.band_sum;
  upper_seen_ = c.tallies.upper_seen;
  lower_seen_ = c.tallies.lower_seen;
  // What the fast path remembered was for the course before.
  ++generation_;
  still_ = 0;
}

void GlitchMerger::Merge(bool end) {
  // The kept crossings gather at the front; the next one read is never before them.
  size_t kept = 0;
  for (size_t k = 0; k < count_; ++k) {
    if (kept > 0 && held_[k].at - held_[kept - 1].at < min_samples_) {
      --kept;
      continue;
    }
    held_[kept++] = held_[k];
  }
  if (end || kept == 0) {
    if (kept > 0) out_->Put(held_, kept);
    count_ = 0;
    return;
  }
  out_->Put(held_, kept - 1);
  held_[0] = held_[kept - 1];
  count_ = 1;
}

std::vector<Crossing> MergeGlitches(const std::vector<Crossing>& crossings, double min_samples) {
  std::vector<Crossing> kept;
  kept.reserve(crossings.size());
  for (const Crossing& c : crossings) {
    if (!kept.empty() && c.at - kept.back().at < min_samples) {
      kept.pop_back();
      continue;
    }
    kept.push_back(c);
  }
  return kept;
}

std::vector<Crossing> FindCrossings(const uint8_t* samples, size_t count, const EdgeSettings& settings) {
  CrossingList list;
  EdgeFinder finder(settings, list);
  finder.Feed(samples, count);
  finder.Finish();
  return std::move(list.crossings);
}
