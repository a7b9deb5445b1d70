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
  int64_t samples = 0;
  if (g.spans.empty())
    samples = g.rawlen;
  else
    for (const RawSpan& s : g.spans) samples += s.end - s.start;
  RobustPulseBytes pulses(g.rate, samples);
  EdgeFinder finder(settings, pulses);
  if (g.spans.empty())
    finder.Feed(g.raw.data(), static_cast<size_t>(g.rawlen));
  else
    for (const RawSpan& s : g.spans) finder.Feed(s.data, static_cast<size_t>(s.end - s.start));
  finder.Finish();
  pulses.Finish(finder.Samples());
  g.raw = pulses.TakeBytes();
  g.rawlen = static_cast<int32_t>(g.raw.size());
  g.spans.clear();
  g.map.Reset();
  g.tap = 1;
  g.zero = kTapZeroUnits;
}

}  // namespace rlmgrab
