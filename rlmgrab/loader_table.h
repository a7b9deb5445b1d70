// The loaders rlmgrab decodes, one row each: its switch, how a block of it is found, decoded,
// reported, written and ranked by /auto. A new loader is a row (and its type) plus its decoder.
#pragma once

#include <cstdint>
#include <string>

#include "rlmgrab/grab_state.h"
#include "rlmgrab/switches.h"

namespace rlmgrab {

// What a block's report line shows after the loader's short name.
struct BlockLine {
  std::string name_field{};  // 21 characters
  std::string mark{};        // the checksum mark, "" for none
  bool has_trail = false;  // the trailing waves or bytes are shown (when there are any)
  // Filled from the record and the row unless a row's step says otherwise:
  int32_t len = 0, pilot = 0, trailing = 0;
  bool has_blocks = false;  // the sub-blocks are shown
  int32_t blocks = 0;
  int32_t endian = 2;  // bit order shown: 1 most significant first, 0 least, else none
};

struct Found;   // a block /auto found (auto_families.h)
struct Loader;
// The steps a loader does its own way; a null step in a row uses the common rule (see Loader).
using SelectStep = void (*)(GrabSettings&, int32_t value);
using SearchStep = int (*)(Grab&, const Loader&);
using DecodeStep = int (*)(Grab&);
using LineStep = BlockLine (*)(const Grab&, const Loader&);
using SaveStep = void (*)(Grab&, const Loader&);
using GroupLineStep = BlockLine (*)(const Grab&);
using ChainTest = bool (*)(const Grab&);
using ChainStep = void (*)(Grab&);
using YieldTest = bool (*)(const Found& other);

// How /auto ranks a block with the blocks its loader decoded before it. A block ranked with
// others stands or falls with them; a group (Loader::group) is always ranked whole.
enum class Links : uint8_t {
  kAlone,            // every block on its own
  kDataAfterHeader,  // a data block (turbo id 0) with the blocks before it: it takes its
                     // length from the header before it
  kWithoutLeadIn,    // a block found without a lead-in right after the one before belongs to it
};

// "/hist" marks the bit waves of the selected loader whose mark has the lowest rank.
struct ChartMark {
  const char* name = nullptr;
  int32_t rank = 0;  // 0: its bits are not marked
};

// A row's min_pilot that is the "/pilot" setting.
inline constexpr int32_t kPilotSetting = -1;

// One loader. The defaults describe a plain turbo loader: a lead-in of at least 5 pilot bytes
// ended by its sync byte, bits most significant first, bytes read in byte runs, its block
// written as a turbo block of the row's lead-in byte and bits.
struct Loader {
  int32_t type = kNoLoader;  // its LoaderType
  // Its switch: the word, the usage line, whether it takes a value (see switches.h).
  SwitchSpec option{};
  SelectStep select = nullptr;  // null: its setting becomes the switch's value (1 without)
  // Its setting counts down the blocks still to read. A loader with a value that does not
  // count takes the value as its variant (Ocean's type): /auto scans each one of the range.
  bool counts_down = false;

  // Finding and decoding a block.
  uint8_t pilot_byte = 0;  // the lead-in byte (written to the image)
  uint8_t sync_byte = 0;   // the byte that ends the lead-in
  int32_t bit0 = 0, bit1 = 0;  // whole waves of a 0 and a 1 bit, T-states
  int32_t endian = 1;          // 1 most significant bit first, 0 least significant first
  int32_t min_pilot = 5;       // lead-in bytes (tone searches: waves) a block needs
  bool byte_runs = true;       // its bytes are read in byte runs (a run may end at a gap)
  DecodeStep decode = nullptr;   // 1 when a block was decoded into the record
  SearchStep search = nullptr;   // null: a lead-in of pilot_byte ending in sync_byte
  int (*sync)(Grab&) = nullptr;  // null: the search has read the sync

  // Its report line and its block in the image.
  const char* short_name = nullptr;  // 5 characters, first on the report line
  const char* name_kind = nullptr;   // "Head:" or "Data:" before the block's name; null: no name
  int32_t name_offset = 0, name_size = 0;  // where the name lies in the record
  int32_t checksum_start = -1;             // first byte of the XOR checksum; -1: none
  bool trailer = false, sub_blocks = false;  // the line shows trailing bytes / sub-blocks
  LineStep line = nullptr;  // null: name_kind and checksum_start
  SaveStep save = nullptr;  // null: a turbo block of the row's bytes and bits
  // Non-null: its blocks form one group of this name in the image, which gets one report line
  // (group_line) after its last block instead of a line for each.
  const char* group = nullptr;
  GroupLineStep group_line = nullptr;
  ChartMark chart{};

  // What /auto does its way.
  bool tone = false;        // the lead-in is a tone (SkipToTone jumps to the next one)
  bool trail_tone = false;  // the block ends in a tone from g.trail_at that the next lead-in may
                            // be: the block claims the stretch up to there only
  Links links = Links::kAlone;
  ChainTest chain_over = nullptr;  // true when the chain has ended on its own (then chain_end)
  ChainStep chain_end = nullptr;   // where a block does not follow: the next one starts a chain
  YieldTest yields_to = nullptr;   // a unit of its blocks ranks behind an overlapping unit
                                   // that holds a block this is true of
};

// The kLoaderCount rows, one per type, in the order the loaders are searched when more than one
// is selected. The rows are constants that live for the whole program.
// A new loader is a row in kLoaders (loader_table.cpp), with its type added to LoaderType, and
// its decoder beside the others (turbo_loaders.* or chained_loaders.*, with any step of its
// own): its switch, usage line, "/hist" mark and /auto rules are the row's.
inline constexpr int32_t kLoaderCount = kLoaderTypes;
const Loader* Loaders();

// The row of `type`; null for kNoLoader or an unknown type.
const Loader* FindLoader(int32_t type);

// The loader the next pass searches: the first row whose switch setting is nonzero, or kNoLoader.
int32_t SelectLoader(const Grab& g);

// Selects loader `l` as its switch does, with the switch's `value` (0 for a switch without one).
void Choose(GrabSettings& s, const Loader& l, int32_t value);

// The least lead-in of a block of `l`: its row's, or the "/pilot" setting.
int32_t LeastLeadIn(const Grab& g, const Loader& l);

// The steps of a row, each the row's own step or else the common rule:
// 1 when a lead-in (ROM, NovaLoad, Ocean: a tone) was found and g.pilot set, else 0;
int SearchPilot(Grab& g, const Loader& l);
// the report line of the block just decoded;
BlockLine GetBlockLine(const Grab& g, const Loader& l);
// writes the waiting block to g.ofh.
void SaveLoaderBlock(Grab& g, const Loader& l);

// The 16-character display name from data[start], `size` characters of it (others blanks).
std::string GetName(const Grab& g, int32_t start, int32_t size);

// The dashes of a line without a name field.
inline constexpr char kNoNameField[] = "---------------------";

}  // namespace rlmgrab
