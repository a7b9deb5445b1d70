/*
 * Appends one robust reading's pulse bytes to the TAP writer and returns its figures.
 */
#include "pulsein/robust_scan.h"

#include "shared/frontend/robust_pieces.h"

namespace pulsein {

// The returned braces fill RobustScanInfo by position, so their order must match its fields.
RobustScanInfo ScanPulsesRobust(const std::vector<ByteSpan>& spans, const EdgeSettings& settings,
                                TapWriter& tap) {
  const RobustReading read = ReadPulseBytes(spans, settings);
  PutTapBytes(tap, read.bytes.data(), read.bytes.size());
  return {read.crossings, read.mean_midpoint, read.mean_band, read.end_rising};
}

}  // namespace pulsein
