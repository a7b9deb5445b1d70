// rlmgrab's robust front end for worn tapes ("/robust"): the samples of a sampling measured
// into TAP pulses, which the loaders then read as they read a C64 TAP file.
#pragma once

#include "rlmgrab/grab_state.h"

namespace rlmgrab {

// Replaces the loaded samples of `g` (VOC, WAV, FLAC or AIFF input) by the pulse bytes the
// robust front end measures from them, at g.rate, with a midpoint fixed by "/tresh" when given
// and the polarity found by itself, and turns the stream to TAP input (2550 units to a 0 byte).
void UseRobustWaves(Grab& g);

}  // namespace rlmgrab
