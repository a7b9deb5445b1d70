// PULSEIN's robust sample loop for worn tapes: the robust front end's crossings as TAP pulse
// bytes, each pulse from one crossing to the next of the same direction, rounded once.
#pragma once

#include <cstdint>
#include <vector>

#include "pulsein/pulse_scan.h"
#include "shared/formats/tap_file.h"
#include "shared/frontend/robust_edges.h"
#include "shared/frontend/robust_pulses.h"

namespace pulsein {

// How a robust scan cut the samples.
struct RobustScanInfo {
  size_t crossings = 0;          // crossings used
  double midpoint = 0, band = 0;  // their mean midpoint and dead band half width (levels)
  bool end_rising = false;       // the pulses end at rising crossings
};

// Measures the samples of `spans`, joined in order (at least one sample), through the front end
// set by `settings` and appends their pulse bytes to `tap`, the polarity chosen by
// PulsesEndRising.
RobustScanInfo ScanPulsesRobust(const std::vector<ByteSpan>& spans, const EdgeSettings& settings,
                                TapWriter& tap);

}  // namespace pulsein
