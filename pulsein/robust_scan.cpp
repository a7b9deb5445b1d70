#include "pulsein/robust_scan.h"

namespace pulsein {

RobustScanInfo ScanPulsesRobust(const std::vector<ByteSpan>& spans, const EdgeSettings& settings,
                                TapWriter& tap) {
  EdgeFinder finder(settings);
  for (const ByteSpan& s : spans) finder.Feed(s.data, s.length);
  std::vector<Crossing> crossings = finder.Finish();
  const bool end_rising = PulsesEndRising(crossings);
  std::vector<uint8_t> bytes;
  for (int64_t u : RobustPulseUnits(crossings, finder.Samples(), settings.rate, end_rising))
    AppendPulseBytes(bytes, u);
  PutTapBytes(tap, bytes.data(), bytes.size());
  return {crossings.size(), finder.MeanMidpoint(), finder.MeanBand(), end_rising};
}

}  // namespace pulsein
