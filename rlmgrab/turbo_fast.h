// The turbo loaders' fast paths: the byte, slide, lead-in, byte-run and gap rules of
// turbo_loaders.h (*ByRule) many waves at a time (TAP bytes by masks, VOC edge windows).
#pragma once

#include <cstdint>

#include "rlmgrab/grab_state.h"

namespace rlmgrab {

// Each call does what the plain rule after which it is called would do for as far as it goes,
// leaving g exactly as the rule would; the rule then goes on from there. g.bittresh must be set
// for the loader's bits (bit1: the 1 bit's wave, twice of which is a gap).

// GetTurboTapeByte's eight data bits (after any additional bits, with *len 0), as
// ReadTurboByteByRule reads them: true with the byte in *out and its waves' length in *len
// when they could be read at once; false, nothing read, otherwise.
bool FastTurboByte(Grab& g, int32_t bit1, int32_t* len, int32_t endian, int32_t lookover,
                   uint8_t* out);

// GetTurboTapePilot's slide: passes over the positions from g.cur at which no lead-in byte
// `pilotbyte` can be read, adding their waves to g.pause (TAP input, VOC input), each as a
// step of SlideStepByRule.
void FastSlide(Grab& g, uint8_t pilotbyte, int32_t bit1, int32_t endian, int32_t addbit);

// GetTurboTapePilot's lead-in loop: reads the lead-in bytes `pilotbyte` that follow at g.cur
// (TAP input without additional bits) and returns their number; a gap in them sets g.overflow.
int32_t FastLeadIn(Grab& g, uint8_t pilotbyte, int32_t bit1, int32_t endian, int32_t addbit);

// GetNumberOfTurboTapeBytes' loop without additional bits, from its first byte: stores the
// bytes it can read at once, each as ReadRunByteByRule would (up to `count`, stopping after a
// gap), adds their waves to *total and leaves *len the last one's when `lengths`. Returns the
// number read.
int32_t FastByteRun(Grab& g, int32_t count, int32_t bit1, int32_t* len, int32_t endian,
                    double* total, int32_t addbit, bool lengths);

// PassOver: true when the waves from g.cur to `end` were added to g.pause at once (TAP input),
// as PassOverByRule adds them.
bool FastPassOver(Grab& g, int32_t end);

}  // namespace rlmgrab
