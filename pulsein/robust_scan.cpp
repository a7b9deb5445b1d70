#include "pulsein/robust_scan.h"

#include <cmath>

namespace pulsein {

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
  const double units_per_sample = kC64Clock / (static_cast<double>(rate) * kTapUnitCycles);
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

void PutPulseUnits(TapWriter& tap, int64_t units) {
  if (units <= 255) {
    const uint8_t b = static_cast<uint8_t>(units);
    PutTapBytes(tap, &b, 1);
    return;
  }
  int64_t zeros = units / kTapZeroUnits;
  if (zeros == 0) zeros = 1;
  const uint8_t zero = 0;
  for (; zeros > 0; --zeros) PutTapBytes(tap, &zero, 1);
}

RobustScanInfo ScanPulsesRobust(const std::vector<SampleSpan>& spans, const EdgeSettings& settings,
                                       TapWriter& tap) {
  EdgeFinder finder(settings);
  for (const SampleSpan& s : spans) finder.Feed(s.data, s.length);
  std::vector<Crossing> crossings = finder.Finish();
  const bool end_rising = PulsesEndRising(crossings);
  for (int64_t u : RobustPulseUnits(crossings, finder.Samples(), settings.rate, end_rising))
    PutPulseUnits(tap, u);
  return {crossings.size(), finder.MeanMidpoint(), finder.MeanBand(), end_rising};
}

}  // namespace pulsein
