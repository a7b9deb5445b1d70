// rlmgrab's "/hist": the chart of the input's wave lengths in TAP units, as the loaders would
// read them, with the ROM loader's and the chosen turbo loader's waves marked; decodes nothing.
#pragma once

#include "rlmgrab/grab_state.h"

namespace rlmgrab {

// Reads every wave of the loaded stream of `g` (from its start) and prints the chart
// (PulseHistogram), with a line on how the waves were measured.
void PrintWaveHistogram(Grab& g);

}  // namespace rlmgrab
