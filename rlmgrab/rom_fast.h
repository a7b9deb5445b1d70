// The ROM loader's speed paths: its tone loop and its byte reading worked out many waves at a
// time (TAP pulse bytes compared at once, VOC bytes from the edge window; see voc_rom_bytes.h).
#pragma once

#include <cstdint>

#include "rlmgrab/grab_state.h"

namespace rlmgrab {

// GetContinousPilot's tone loop: consumes the tone waves that follow at g.cur (TAP input), as
// the loop would, counting them in g.pilot and g.total with g.wav the latest of them. The loop
// goes on from the first wave out of the tone.
void FastToneRun(Grab& g, int32_t mid);

// GetROMData's byte loop: true when one or more bytes were decoded at once (stored, with
// g.bytechecksum cleared on a wrong check bit, g.lwav/g.wav at the last marker's waves and
// *end 1 after a byte whose end marker says it is the last); false, nothing read, otherwise.
bool FastRomBytes(Grab& g, int* end);

}  // namespace rlmgrab
