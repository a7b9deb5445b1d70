// Turbo loaders whose blocks are chains of sub-blocks: Players, NovaLoad, Ocean/Imagine and
// Mastertronic, with their running checksums and self-changing formats.
#pragma once

#include <cstdint>
#include <string>

#include "rlmgrab/grab_state.h"

namespace rlmgrab {

inline constexpr int32_t kJoeBit0 = 1364, kJoeBit1 = 2016;    // Players
inline constexpr int32_t kNovaBit0 = 1022, kNovaBit1 = 2444;  // NovaLoad, Ocean/Imagine
inline constexpr int32_t kMastBit0 = 1078, kMastBit1 = 2330;  // Mastertronic data
inline constexpr int32_t kMastPilotBit0 = 1022, kMastPilotBit1 = 1846;  // its lead-in

// For the sub-blocks that follow without a pilot: 1 when `count` bytes (read with these wave
// lengths, bit order and additional bits) follow without a gap; the stream is then left where
// it was and g.pilot is 0. Otherwise the waves read are passed over as gap (added to g.pause).
// The waiting record is left as it was.
int HeaderFollows(Grab& g, int32_t count, int32_t bit0, int32_t bit1, int32_t endian,
                  int32_t addbit);

// The data decoders: 1 when a block (Mastertronic: a sub-block) was decoded into the record.
int GetJoeData(Grab& g);
int GetNovaLoadData(Grab& g);
int GetOceanData(Grab& g);
// Writes the group start to g.ofh when the chain's first sub-block has been decoded.
int GetMastertronicData(Grab& g);

// The Players checksum mark of the last decoded block.
std::string GetJoeCheckSum(const Grab& g);

}  // namespace rlmgrab
