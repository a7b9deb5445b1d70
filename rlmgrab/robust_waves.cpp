#include "rlmgrab/robust_waves.h"

#include <algorithm>
#include <vector>

#include "shared/robust_edges.h"
#include "shared/robust_pulses.h"
#include "shared/tap_file.h"

namespace rlmgrab {

void UseRobustWaves(Grab& g) {
  EdgeSettings settings;
  settings.rate = g.rate;
  if (g.treshold_set) settings.fixed_treshold = std::clamp(g.Treshold, 0, 255);
  EdgeFinder finder(settings);
  if (g.spans.empty())
    finder.Feed(g.raw.data(), static_cast<size_t>(g.rawlen));
  else
    for (const RawSpan& s : g.spans) finder.Feed(s.data, static_cast<size_t>(s.end - s.start));
  const std::vector<Crossing> crossings = finder.Finish();
  std::vector<uint8_t> pulses;
  for (int64_t u : RobustPulseUnits(crossings, finder.Samples(), g.rate, PulsesEndRising(crossings)))
    AppendPulseBytes(pulses, u);
  g.raw = std::move(pulses);
  g.rawlen = static_cast<int32_t>(g.raw.size());
  g.spans.clear();
  g.map.Reset();
  g.tap = 1;
  g.zero = kTapZeroUnits;
}

}  // namespace rlmgrab
