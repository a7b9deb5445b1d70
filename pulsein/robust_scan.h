// PULSEIN's robust sample loop for worn tapes: the robust front end's crossings as TAP pulse
// bytes, each pulse from one crossing to the next of the same direction, rounded once.
#pragma once

#include <cstdint>
#include <vector>

#include "pulsein/pulse_scan.h"
#include "shared/robust_edges.h"
#include "shared/tap_file.h"

namespace pulsein {

// Whether the pulses of `crossings` end at their rising crossings (the signal is upside down):
// true when pairing the halves that way makes the two halves of each pulse more alike.
bool PulsesEndRising(const std::vector<Crossing>& crossings);

// The pulses between the falling crossings of `crossings` (the rising ones with `end_rising`),
// in samples at `rate` Hz (above 0), in
// TAP units, each whole pulse rounded once: to the nearest unit, or up when it spans whole
// samples (as a sound file written from a TAP file does), so that writing the units again gives
// the same samples. The first from sample 0, the last to `samples` (the sampling's end).
std::vector<int64_t> RobustPulseUnits(const std::vector<Crossing>& crossings, int64_t samples,
                                      int32_t rate, bool end_rising = false);

// Appends the byte of a pulse of `units` to `tap`: the units when at most 255, else units / 2550
// 0 bytes, at least one.
void PutPulseUnits(TapWriter& tap, int64_t units);

// How a robust scan cut the samples.
struct RobustScanInfo {
  size_t crossings = 0;          // crossings used
  double midpoint = 0, band = 0;  // their mean midpoint and dead band half width (levels)
  bool end_rising = false;       // the pulses end at rising crossings
};

// Measures the samples of `spans`, joined in order (at least one sample), through the front end
// set by `settings` and appends their pulse bytes to `tap`, the polarity chosen by
// PulsesEndRising.
RobustScanInfo ScanPulsesRobust(const std::vector<SampleSpan>& spans, const EdgeSettings& settings,
                                       TapWriter& tap);

}  // namespace pulsein
