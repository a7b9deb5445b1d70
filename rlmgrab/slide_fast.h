// The fast path of the turbo lead-in search's slide for the streams the pulse-byte masks of
// turbo_fast.cpp do not cover: VOC waves, and TAP pulse bytes read with additional bits.
#pragma once

#include <cstdint>

#include "rlmgrab/grab_state.h"

namespace rlmgrab {

// Passes over the positions from g.cur at which GetTurboTapePilot's slide reads no lead-in
// byte, exactly as the slide's rule (SlideStepByRule) would: each adds its wave to g.pause, a
// gap among the waves read there sets g.overflow, g.addbit_value is the last position's; 64
// waves at a time while 64 are listed ahead. `pattern` is the lead-in byte's bits in wave
// order; `addbit` additional bits come first, the last of which must be 1. g.bittresh must be
// set. Stops at the first position with a lead-in byte, or where fewer waves are left; the
// slide goes on from there.
void WaveSlide(Grab& g, uint8_t pattern, int32_t bit1, int32_t addbit);

}  // namespace rlmgrab
