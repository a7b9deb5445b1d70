// The ROM loader's fast paths: its tone loop and its bytes (rules: ToneWaveByRule and
// ReadRomByteByRule, rom_loader.h) many waves at a time, over TAP bytes or VOC edges.
#pragma once

#include <cstdint>

#include "rlmgrab/grab_state.h"

namespace rlmgrab {

// GetContinousPilot's tone loop: consumes the tone waves that follow at g.cur (TAP input) as
// ToneWaveByRule would one after another, counting them in g.pilot and g.total with g.wav the
// latest of them. The loop goes on from the first wave out of the tone.
void FastToneRun(Grab& g, int32_t mid);

// GetROMData's byte loop: true when one or more bytes were decoded at once, each as
// ReadRomByteByRule would (stored, with g.bytechecksum cleared on a wrong check bit,
// g.lwav/g.wav at the last marker's waves and *end 1 after a byte whose end marker says it is
// the last); false, nothing read, otherwise.
bool FastRomBytes(Grab& g, int* end);

}  // namespace rlmgrab
