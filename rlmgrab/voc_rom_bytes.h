// ROM loader bytes of a VOC sampling read straight from the wave ends of the edge window, many
// bytes in one go: a fast path of ReadRomByteByRule (rom_loader.h), behind FastRomBytes.
#pragma once

#include <cstdint>

#include "rlmgrab/grab_state.h"

namespace rlmgrab {

// Decodes the ROM bytes that follow at g.cur (VOC input) while all twenty waves of a byte (8
// bits, check bit, marker) end before the end of the stream, up to and including a byte whose
// end marker says it is the last (*end 1, else *end is left alone). Stores the bytes, clears
// g.bytechecksum on a wrong check bit and leaves g.lwav/g.wav at the last marker's waves.
// Returns the number of bytes decoded (0: the next byte needs the wave-by-wave path).
int32_t VocRomBytes(Grab& g, int* end);

}  // namespace rlmgrab
