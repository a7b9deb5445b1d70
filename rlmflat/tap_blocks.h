// The translation of RLM blocks 0x16, 0x17 and 0x20 into C64 TAP pulse bytes: every RLM half
// pulse becomes one TAP byte standing for the whole pulse, pauses become long TAP bytes.
#pragma once

#include <cstdint>

#include "shared/formats/tap_file.h"

namespace rlmflat {

// T-states of an RLM half pulse per TAP unit (3500000 * 8 / 985248 / 2).
inline constexpr double kTStatesPerUnit = 14.21;
// TAP units per millisecond of pause.
inline constexpr int32_t kUnitsPerMs = 125;

// `t` T-states of a half pulse in TAP units, truncated toward zero.
int32_t GetTAP(int32_t t);

// Appends one pulse of `len` TAP units as TapBytesOf (tap_file.h) gives it. Up to 255 units it
// is one byte of that value; a longer pulse does not fit a byte and is written the way the TAP
// format writes long pulses: len / 2550 0 bytes, at least one (each stands for 2550 units).
void WriteWave(TapWriter& tap, int32_t len);

// Appends a pause of `ms` milliseconds: one 0 byte for every full 2550 units above the last,
// then the rest as one byte, or as a 0 byte when it lies between 256 and 2550 units.
void WritePause(TapWriter& tap, int32_t ms);

// Converts the block 0x16, 0x17 or 0x20 whose body (the bytes after the id) starts at `body`,
// with `avail` bytes of the image from there on. Returns false, having written nothing, when
// the block's fields or data do not lie within those bytes.
bool ConvertRomBlock(TapWriter& tap, const uint8_t* body, uint64_t avail);
bool ConvertTurboBlock(TapWriter& tap, const uint8_t* body, uint64_t avail);
bool ConvertPauseBlock(TapWriter& tap, const uint8_t* body, uint64_t avail);

}  // namespace rlmflat
