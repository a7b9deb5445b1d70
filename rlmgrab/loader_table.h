// The loaders rlmgrab decodes, one row each: how a block of it is chosen, found, decoded,
// reported and written. The driver looks every step up here; a new loader is a row and its decoder.
#pragma once

#include <cstdint>
#include <string>

#include "rlmgrab/grab_state.h"

namespace rlmgrab {

// Loader types (values of nextblock and previousblock).
enum LoaderType : int32_t {
  kRom = 0, kStt = 1, k180 = 2, k720 = 3, kAce = 4, kErebus = 5, kPlayers = 6, kNova = 7,
  kOcean = 8, kMastertronic = 9, kKettle = 10, kRainbird = 11, kZoids = 12, kNoLoader = -1,
};

// What a block's report line shows besides its length, pilot, sub-blocks and bit order.
struct BlockLine {
  std::string name_field;  // 21 characters
  std::string mark;        // the checksum mark, "" for none
  bool has_trail = false;  // the trailing waves or bytes are shown
};

struct Loader;
// The steps a loader does its own way; a null step in a row uses the common rule (see Loader).
using SearchStep = int (*)(Grab&, const Loader&);
using DecodeStep = int (*)(Grab&);
using LineStep = BlockLine (*)(const Grab&, const Loader&);
using SaveStep = void (*)(Grab&, const Loader&);

struct Loader {
  int32_t type;            // its LoaderType
  int32_t Grab::*chosen;   // the switch setting that selects it (nonzero: selected)
  bool counts_down;        // that setting counts the blocks still to read
  const char* short_name;  // 5 characters, first on the report line
  uint8_t pilot_byte;      // the lead-in byte (written to the image)
  uint8_t sync_byte;       // the byte that ends the lead-in
  int32_t bit0, bit1;      // whole waves of a 0 and a 1 bit, T-states
  int32_t endian;          // 1 most significant bit first, 0 least significant first
  int32_t min_pilot;       // lead-in bytes (tone searches: waves) a block needs
  const char* name_kind;   // "Head:" or "Data:" before the block's name; null: no name
  int32_t name_offset, name_size;  // where the name lies in the record
  int32_t checksum_start;  // first byte of the XOR checksum; -1: none
  bool trailer, sub_blocks;  // the line shows trailing bytes / sub-blocks
  bool byte_runs;          // its bytes are read in byte runs (a run may end at a gap)
  bool own_line;           // every block gets a report line (Mastertronic: only the chain)
  DecodeStep decode;       // 1 when a block was decoded into the record
  SearchStep search;       // null: a lead-in of pilot_byte ending in sync_byte
  int (*sync)(Grab&);      // null: the search has read the sync
  LineStep line;           // null: name_kind and checksum_start
  SaveStep save;           // null: a turbo block of the row's bytes and bits
};

// The kLoaderCount rows, in the order the loaders are searched when more than one is selected.
// The rows are constants that live for the whole program.
inline constexpr int32_t kLoaderCount = 13;
const Loader* Loaders();

// The row of `type`; null for kNoLoader or an unknown type.
const Loader* FindLoader(int32_t type);

// The loader the next pass searches: the first row whose switch setting is nonzero, or kNoLoader.
int32_t SelectLoader(const Grab& g);

// The steps of a row, each the row's own step or else the common rule:
// 1 when a lead-in (ROM, NovaLoad, Ocean: a tone) was found and g.pilot set, else 0;
int SearchPilot(Grab& g, const Loader& l);
// the report line's fields for the block just decoded;
BlockLine GetBlockLine(const Grab& g, const Loader& l);
// writes the waiting block to g.ofh.
void SaveLoaderBlock(Grab& g, const Loader& l);

// The 16-character display name from data[start], `size` characters of it (others blanks).
std::string GetName(const Grab& g, int32_t start, int32_t size);

}  // namespace rlmgrab
