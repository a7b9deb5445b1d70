#include "rlmgrab/wave_histogram.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "rlmgrab/loader_table.h"
#include "rlmgrab/wave_stream.h"
#include "shared/frontend/pulse_histogram.h"
#include "shared/frontend/robust_pulses.h"
#include "shared/run/console_text.h"

namespace rlmgrab {

namespace {

// T-states of one TAP unit (8 C64 cycles).
constexpr double kUnitTStates = 8 * 3.5524;

// The bit waves of the selected loader whose row's chart mark ranks first; none when no
// selected loader's bits are one pair of waves.
std::vector<HistogramMark> TurboMarks(const Grab& g) {
  const Loader* marked = nullptr;
  for (int32_t i = 0; i < kLoaderCount; ++i) {
    const Loader& l = Loaders()[i];
    if (l.chart.rank == 0 || g.chosen[l.type] == 0) continue;
    if (!marked || l.chart.rank < marked->chart.rank) marked = &l;
  }
  if (!marked) return {};
  const std::string name = marked->chart.name;
  return {{name + " 0", marked->bit0 / kUnitTStates}, {name + " 1", marked->bit1 / kUnitTStates}};
}

}  // namespace

void PrintWaveHistogram(Grab& g) {
  if (!g.tap) g.cycle = g.rate / 3500000.0;
  std::vector<uint8_t> pulses;
  g.cur = 0;
  g.dataleft = 1;
  while (g.dataleft && g.cur < g.rawlen) {
    const int32_t wave = GetWave(g);
    AppendPulseBytes(pulses, std::llround(wave / kUnitTStates));
  }
  std::vector<HistogramMark> marks = RomLoaderMarks();
  for (const HistogramMark& m : TurboMarks(g)) marks.push_back(m);
  const std::string how = g.tap       ? "Waves of the TAP file's pulse bytes"
                          : g.robust ? "Waves measured by the robust front end"
                                     : Format("Waves cut at the fixed threshold %d", g.Treshold);
  Print(PulseHistogram(pulses, marks, how));
}

}  // namespace rlmgrab
