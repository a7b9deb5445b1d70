// Recognising and decoding blocks of the C64's built-in tape routine: the wave-based pilot
// detector (shared with NovaLoad and Ocean), the byte marker, bits with check bit, end marker.
// The tone step and the byte are written here as plain rules (ToneWaveByRule,
// ReadRomByteByRule); rom_fast.h holds their fast paths, which the decoders call first.
#pragma once

#include <cstdint>

#include "rlmgrab/grab_state.h"

namespace rlmgrab {

// Nominal whole waves of the ROM loader, T-states.
inline constexpr int32_t kRomShort = 1232;
inline constexpr int32_t kRomMedium = 1792;
inline constexpr int32_t kRomLong = 2352;

// True when Diff(a, b) <= 30 (a and b not negative): the shorter wave is more than 68.5 % of
// the longer one, worked out in integers.
inline bool SimilarWaves(int32_t a, int32_t b) {
  const int64_t small = a < b ? a : b, big = a < b ? b : a;
  return big == 0 || 200 * small > 137 * big;
}

// Searches a tone of similar waves shorter than p_len + (s_len - p_len) / 2. Returns 1 when
// one of at least min_len waves was found and data is left (g.pilot = its waves; the wave
// that ended it is consumed), else 0. Passed-over and rejected waves are added to g.pause.
int GetContinousPilot(Grab& g, int32_t p_len, int32_t s_len, int32_t min_len);

// One wave of GetContinousPilot's tone loop, the rule: the next wave becomes g.wav (the one
// before it g.lwav) and is counted in g.pilot and g.total. True when it goes on with the tone:
// below `mid`, similar to the wave before it, and data is left.
bool ToneWaveByRule(Grab& g, int32_t mid);

// Consumes the second wave of the first byte marker; returns g.dataleft.
int GetROMSync(Grab& g);

// Reads two waves into g.lwav and g.wav: 1 when the second is shorter (the second is read only
// while data is left).
int GetROMBit(Grab& g);

// Reads the two marker waves after a byte: 1 (end of data) when the second is below 1512.
int GetROMEndMarker(Grab& g);

// One byte of GetROMData, the rule, wave by wave: eight bits (least significant first), the
// check bit (g.bytechecksum cleared unless it makes the number of 1 bits odd), the end marker
// (*end 1 when it says this is the last byte); the byte is stored. False, nothing stored, when
// the stream ends first (before the check bit this also clears g.bytechecksum).
bool ReadRomByteByRule(Grab& g, int* end);

// Decodes one block's bytes into the record (g.data, g.pos, g.bytechecksum, g.trailing).
// Returns 1 when at least one byte was stored.
int GetROMData(Grab& g);

// True when data[0..8] is the countdown 0x89 .. 0x81 of a first copy.
bool IsRomFirstCopy(const Grab& g);

}  // namespace rlmgrab
