// Writing rlmgrab's image: the header of revision 1.13 with its hardware-type block, the
// decoded-block record as a block 0x16 or 0x17, and the group blocks around a chain.
#pragma once

#include <cstdint>

#include "rlmgrab/grab_state.h"

namespace rlmgrab {

// A count or length for a 16-bit field: values above 65535 are stored as 65535, never wrapped;
// negative values as 0.
int32_t Clamp16(double v);

// Writes "Rilmar!", 0x1A, revision 1.13 and the hardware-type block (one entry: a computer,
// the Commodore 64, used by the tape) to g.ofh.
void WriteImageHeader(Grab& g);

// Writes the record as a block 0x16 with the ROM loader's nominal half waves, g.lst_pilot
// pilot waves, g.trailing trailing waves and the pause g.pause in milliseconds.
void SaveROMData(Grab& g);

// Writes the record as a block 0x17. `bit0` and `bit1` are whole-wave lengths (halved when
// written), `endian` 1 for most significant bit first, `trailing` and `tbyte` the trailing
// bytes, `addbit` the additional-bits byte. The lead-in is g.lst_pilot bytes of `pilotchar`.
void SaveTurboTapeData(Grab& g, uint8_t pilotchar, int32_t bit0, int32_t bit1, int32_t endian,
                       int32_t trailing, uint8_t tbyte, uint8_t addbit);

// The group start "Mastertronic Block" (0x21) and the group end (0x22).
void SaveGroupStart(Grab& g);
void SaveGroupEnd(Grab& g);

}  // namespace rlmgrab
