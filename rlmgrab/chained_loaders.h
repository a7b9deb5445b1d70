// Turbo loaders whose blocks are chains of sub-blocks: Players, NovaLoad, Ocean/Imagine and
// Mastertronic, with their running checksums, self-changing formats and the steps of their rows.
#pragma once

#include <cstdint>
#include <string>

#include "rlmgrab/grab_state.h"
#include "rlmgrab/loader_table.h"

namespace rlmgrab {

inline constexpr int32_t kJoeBit0 = 1364, kJoeBit1 = 2016;    // Players
inline constexpr int32_t kNovaBit0 = 1022, kNovaBit1 = 2444;  // NovaLoad, Ocean/Imagine
inline constexpr int32_t kMastBit0 = 1078, kMastBit1 = 2330;  // Mastertronic data
inline constexpr int32_t kMastPilotBit0 = 1022, kMastPilotBit1 = 1846;  // its lead-in

// The value of the Ocean/Imagine switch: its three types.
inline constexpr ValueRange kOceanTypes{1, 3};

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
int GetMastertronicData(Grab& g);

// The Players checksum mark of the last decoded block.
std::string GetJoeCheckSum(const Grab& g);

// The steps of the rows (see Loader), each for the loader of its name.
// Players: selecting it also has 6 ROM blocks read first; the blocks after the first of a
// chain follow without a lead-in; the chain ends at a block of length 0 and end address 0.
void SelectPlayers(GrabSettings& s, int32_t value);
int PlayersSearch(Grab& g, const Loader& l);
BlockLine PlayersLine(const Grab& g, const Loader& l);
bool PlayersChainOver(const Grab& g);
void PlayersChainEnd(Grab& g);
// NovaLoad and Ocean: the lead-in is a tone of 0 bits, counted in bytes.
int ToneSearch(Grab& g, const Loader& l);
BlockLine NovaLine(const Grab& g, const Loader& l);
// Mastertronic: the lead-in has bits of its own; the sub-blocks after it follow without one,
// each in the format the one before set, and are written in the format they were read in;
// the chain's line shows its bytes together ("Combined Block"); where a sub-block does not
// follow, the next one starts in the format of a first chain.
int MastSearch(Grab& g, const Loader& l);
void MastSave(Grab& g, const Loader& l);
BlockLine MastChainLine(const Grab& g);
void MastChainEnd(Grab& g);

}  // namespace rlmgrab
