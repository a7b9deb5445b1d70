// rlmgrab's loader search over the whole tape ("/auto"): every loader family scans the stream
// for its own lead-ins, and the blocks they decode are merged in tape order into one image.
#pragma once

#include <cstdint>

#include "rlmgrab/grab_state.h"

namespace rlmgrab {

// Creates g.fout, scans the loaded stream once per loader family, keeps the blocks that do not
// overlap a better one, prints their lines and the undecoded stretches of signal, writes the
// image and closes it. Returns the number of blocks kept. g.raw loaded, g.rate set for VOC.
int32_t ConvertAuto(Grab& g);

// True when the stream from g.cur to its end holds a stretch of signal longer than a second.
// Moves the stream.
bool SignalLeft(Grab& g);

// True when the whole stream holds a stretch of signal longer than a second. Moves the stream
// back to its start first.
bool SignalAnywhere(Grab& g);

}  // namespace rlmgrab
