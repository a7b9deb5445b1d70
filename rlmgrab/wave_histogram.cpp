#include "rlmgrab/wave_histogram.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "rlmgrab/turbo_loaders.h"
#include "rlmgrab/wave_stream.h"
#include "shared/console_text.h"
#include "shared/pulse_histogram.h"
#include "shared/robust_pulses.h"

namespace rlmgrab {

namespace {

// T-states of one TAP unit (8 C64 cycles).
constexpr double kUnitTStates = 8 * 3.5524;

// The chosen turbo loader's bit waves, by the switches' order of precedence; none for the
// loaders whose bits are not one pair of waves.
std::vector<HistogramMark> TurboMarks(const Grab& g) {
  int32_t bit0 = 0, bit1 = 0;
  std::string name;
  if (g.zoi || g.stt) {
    bit0 = kSttBit0, bit1 = kSttBit1, name = g.zoi ? "Zoids" : "Turbo";
  } else if (g.rain) {
    bit0 = kRainBit0, bit1 = kRainBit1, name = "Rainbird";
  } else if (g.ket) {
    bit0 = kKettleBit0, bit1 = kKettleBit1, name = "Kettle";
  } else if (g.g180 || g.g720 || g.ace || g.ere) {
    bit0 = kFastBit0, bit1 = kFastBit1, name = g.g180 ? "180" : g.g720 ? "720" : g.ace ? "Ace" : "Erebus";
  } else {
    return {};
  }
  return {{name + " 0", bit0 / kUnitTStates}, {name + " 1", bit1 / kUnitTStates}};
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
