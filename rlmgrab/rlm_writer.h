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

// How a block 0x17 plays its data.
struct TurboBlockFormat {
  uint8_t lead_in_byte = 0;
  int32_t bit0 = 0, bit1 = 0;  // whole-wave lengths of a 0 and a 1 bit (halved when written)
  int32_t endian = 1;          // 1 most significant bit first, 0 least significant first
  int32_t trailing = 0;        // trailing bytes, of the value trailing_byte
  uint8_t trailing_byte = 0;
  uint8_t additional = 0;      // the additional-bits byte
};

// Writes the record as a block 0x17 of format `f`, its lead-in g.lst_pilot lead-in bytes.
void SaveTurboTapeData(Grab& g, const TurboBlockFormat& f);

// The group start (0x21) named `name` (at most 255 characters) and the group end (0x22).
void SaveGroupStart(Grab& g, const char* name);
void SaveGroupEnd(Grab& g);

}  // namespace rlmgrab
