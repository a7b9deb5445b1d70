#include "pulsein/robust_scan.h"

namespace pulsein {

RobustScanInfo ScanPulsesRobust(const std::vector<ByteSpan>& spans, const EdgeSettings& settings,
                                TapWriter& tap) {
  int64_t samples = 0;
  for (const ByteSpan& s : spans) samples += static_cast<int64_t>(s.length);
  RobustPulseBytes pulses(settings.rate, samples);
  EdgeFinder finder(settings, pulses);
  for (const ByteSpan& s : spans) finder.Feed(s.data, s.length);
  finder.Finish();
  pulses.Finish(finder.Samples());
  const std::vector<uint8_t> bytes = pulses.TakeBytes();
  PutTapBytes(tap, bytes.data(), bytes.size());
  return {pulses.Crossings(), finder.MeanMidpoint(), finder.MeanBand(), pulses.EndRising()};
}

}  // namespace pulsein
