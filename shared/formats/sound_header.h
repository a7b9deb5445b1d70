// The frame count that a WAV or AIFF file's own header declares, read apart from the decoder,
// which quietly shortens its count to the frames a cut file still holds.
#pragma once

#include <cstdint>
#include <string>

#include "shared/files/input_bytes.h"

// The frames the header of the WAV (RIFF or RIFX, plain or float samples) or AIFF/AIFC file
// `path` declares: the data chunk's length over the frame size, or the COMM chunk's count.
// -1 when the file is neither, cannot be read, or its length field is a placeholder (0 or all
// bits set, as written by a recorder that never finished its header).
int64_t DeclaredSoundFrames(const std::string& path);

// DeclaredSoundFrames of the open input `in` (a stream: of the bytes taken in).
int64_t DeclaredSoundFrames(InputBytes& in);
