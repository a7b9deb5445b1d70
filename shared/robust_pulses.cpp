#include "shared/robust_pulses.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "shared/tap_file.h"

namespace {

// A length this close to whole samples is taken as whole samples.
constexpr double kWholeSlack = 1e-3;

// `samples` in TAP units. A pulse of whole samples, as a sound file written from a TAP file
// holds (the writer cuts each pulse to whole samples), is rounded up: the units that cover its
// samples give the same samples when written again, so round trips do not drift. Any other
// pulse is rounded to the nearest unit.
int64_t UnitsOf(double samples, double units_per_sample) {
  const double whole = std::round(samples);
  if (std::fabs(samples - whole) < kWholeSlack)
    return static_cast<int64_t>(std::ceil(whole * units_per_sample));
  return std::llround(samples * units_per_sample);
}

// Lengths below this many samples take UnitsOfFast's integer path: their units stay far below
// 2^52 at any rate, so every step there is exact.
constexpr double kFastLimit = 2147483648.0;

// UnitsOf with the same results, bit for bit, without the library's rounding calls. For a
// length from 0 on, with `rest` the exact remainder of truncation: the nearest whole number is
// one up when rest >= 0.5 (half away from zero, as std::round), and the length's distance to
// it is rest or 1 - rest, both exact, so the test for whole samples needs no second rounding;
// the units are then rounded up (one more when truncation dropped a remainder, as std::ceil)
// or to the nearest (one more when the remainder is at least a half, as std::llround).
inline int64_t UnitsOfFast(double samples, double units_per_sample) {
  if (!(samples >= 0 && samples < kFastLimit)) [[unlikely]]
    return UnitsOf(samples, units_per_sample);
  const double cut = static_cast<double>(static_cast<int64_t>(samples));
  const double rest = samples - cut;
  const bool whole = rest < kWholeSlack || 1.0 - rest < kWholeSlack;
  const double units = (whole ? cut + (rest >= 0.5 ? 1.0 : 0.0) : samples) * units_per_sample;
  const int64_t down = static_cast<int64_t>(units);
  const double left = units - static_cast<double>(down);
  return down + ((whole ? left > 0 : left >= 0.5) ? 1 : 0);
}

// AppendPulseBytes with the common case, a pulse of at most 255 units, in line.
inline void AppendUnits(std::vector<uint8_t>& bytes, int64_t units) {
  if (units >= 0 && units <= 255)
    bytes.push_back(static_cast<uint8_t>(units));
  else
    AppendPulseBytes(bytes, units);
}

// TAP units in one sample at `rate` Hz.
double UnitsPerSample(int32_t rate) { return kC64Clock / (static_cast<double>(rate) * kTapUnitCycles); }

}  // namespace

bool PulsesEndRising(const std::vector<Crossing>& crossings) {
  // The halves between the crossings, paired both ways: a pulse's two halves are alike, those
  // of neighbouring pulses need not be.
  double ending_falling = 0, ending_rising = 0;
  for (size_t k = 2; k < crossings.size(); ++k) {
    const double first = crossings[k - 1].at - crossings[k - 2].at;
    const double second = crossings[k].at - crossings[k - 1].at;
    (crossings[k].rising ? ending_rising : ending_falling) += std::fabs(first - second);
  }
  return ending_rising < ending_falling;
}

std::vector<int64_t> RobustPulseUnits(const std::vector<Crossing>& crossings, int64_t samples,
                                      int32_t rate, bool end_rising) {
  const double units_per_sample = UnitsPerSample(rate);
  std::vector<int64_t> units;
  double from = 0;
  for (const Crossing& c : crossings) {
    if (c.rising != end_rising) continue;
    units.push_back(UnitsOf(c.at - from, units_per_sample));
    from = c.at;
  }
  units.push_back(UnitsOf(static_cast<double>(samples) - from, units_per_sample));
  return units;
}

void AppendPulseBytes(std::vector<uint8_t>& bytes, int64_t units) {
  if (units <= 255) {
    bytes.push_back(static_cast<uint8_t>(units));
    return;
  }
  const int64_t zeros = units / kTapZeroUnits;
  bytes.insert(bytes.end(), static_cast<size_t>(zeros == 0 ? 1 : zeros), 0);
}

RobustPulseBytes::RobustPulseBytes(int32_t rate, int64_t expected_samples)
    : units_per_sample_(UnitsPerSample(rate)) {
  // A pulse spans two halves of at least the glitch length, several samples at any rate; the
  // streams grow beyond this when a tape holds shorter ones.
  const size_t expected = static_cast<size_t>(std::max<int64_t>(expected_samples, 0) / 8 + 64);
  for (std::vector<uint8_t>& b : bytes_) b.reserve(expected);
}

void RobustPulseBytes::Put(const Crossing* c, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    const double at = c[k].at;
    const bool rising = c[k].rising;
    // The sums of PulsesEndRising, in its order.
    if (++count_ >= 3) ending_[rising] += std::fabs((last_ - before_) - (at - last_));
    before_ = last_;
    last_ = at;
    AppendUnits(bytes_[rising], UnitsOfFast(at - from_[rising], units_per_sample_));
    from_[rising] = at;
  }
}

void RobustPulseBytes::Finish(int64_t samples) {
  for (int rising = 0; rising < 2; ++rising)
    AppendUnits(bytes_[rising], UnitsOfFast(static_cast<double>(samples) - from_[rising], units_per_sample_));
  end_rising_ = ending_[1] < ending_[0];
  bytes_[!end_rising_] = {};
}
