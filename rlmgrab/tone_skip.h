// The speed path of a whole-tape scan for tone lead-ins (ROM, NovaLoad, Ocean): jumps past the
// stretches of TAP pulse bytes or VOC waves in which the tone search finds no tone long enough.
#pragma once

#include <cstdint>

#include "rlmgrab/grab_state.h"

namespace rlmgrab {

// Where the skip lands, and the position before which no skip is worth trying again.
struct ToneSkip {
  int32_t to = 0;
  int32_t retry_at = 0;
};

// For a run of GetContinousPilot(g, p_len, s_len, min_len) calls that starts at g.cur and
// calls again from where each unsuccessful call left the stream: a position `to`
// (g.cur or later) at which those calls would start one with the same outcome as their
// first successful call, so that starting there finds the same tone (its start, its waves
// and what follows). Only the pause of the successful call differs, being measured from `to`.
// Returns {g.cur, g.cur} for a min_len below 16. Leaves g as it was but for the window of VOC
// wave ends, which it scans on.
ToneSkip SkipToTone(Grab& g, int32_t p_len, int32_t s_len, int32_t min_len);

}  // namespace rlmgrab
