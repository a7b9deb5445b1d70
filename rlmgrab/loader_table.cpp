/*
 * Holds one constant row per loader and the functions that act on a row: a select, search, line or
 * save step the row supplies is called, and a null one is replaced by a common rule built from the
 * row's fields. Choose stores a switch's setting in chosen, and SelectLoader picks the first row
 * whose setting is nonzero. SearchPilot, GetBlockLine and SaveLoaderBlock then work on that row,
 * sharing the block through Grab, so the line and the save need a finished decode. Rows must name
 * their fields in Loader's declaration order, as designated initializers demand.
 */
#include "rlmgrab/loader_table.h"

#include <algorithm>
#include <iterator>

#include "rlmgrab/chained_loaders.h"
#include "rlmgrab/rlm_writer.h"
#include "rlmgrab/rom_loader.h"
#include "rlmgrab/turbo_loaders.h"

namespace rlmgrab {

namespace {

// ROM: a tone of short waves (its row's bit 0) ended by a long one (bit 1); a negative count of
// blocks never runs out (ROM blocks to the end of the input): it is kept as -1, which counting
// down the decoded blocks cannot take past 32 bits. The block's line tells the first copy of a
// header by its length and shows the trailer of the second copy.
void SelectRom(GrabSettings& s, int32_t value) { s.chosen[kRom] = std::max(value, -1); }

// LeastLeadIn turns the row's kPilotSetting into g.MIN_ROM_PILOT; passing l.min_pilot itself would
// hand the search -1. The sync after the tone is left to the row's sync step.
int RomSearch(Grab& g, const Loader& l) { return GetContinousPilot(g, l.bit0, l.bit1, LeastLeadIn(g, l)); }

BlockLine RomLine(const Grab& g, const Loader&) {
  BlockLine line{kNoNameField, CheckMark(g, g.bytechecksum != 0), !IsRomFirstCopy(g)};
  // A first copy of 202 bytes is shown as a header with its name from data[14]: "Head:" and 16
  // characters fill the 21-character field, and "Data Block" is padded to the same width. A second
  // copy keeps the dashes.
  if (IsRomFirstCopy(g))
    line.name_field = g.pos == 202 ? "Head:" + GetName(g, 14, 16) : "Data Block           ";
  return line;
}

void RomSave(Grab& g, const Loader&) { SaveROMData(g); }

// Kettle and Rainbird: one decoder with the wave lengths of each.
int KettleDecode(Grab& g) { return GetKettleData(g, kKettleBit0, kKettleBit1); }
// The search takes its wave lengths from the row, the decoder from these constants, so both must
// name the same pair. Kettle and Rainbird share their pilot and sync bytes; the waves tell them
// apart.
int RainbirdDecode(Grab& g) { return GetKettleData(g, kRainBit0, kRainBit1); }

// The rows in search order; each names only what differs from a plain turbo loader (Loader).
const Loader kLoaders[] = {
    {.type = kRom,
     .option = {.word = "rom", .usage = "/rom   n  First Read n ROM Saved blocks (default 4)",
                .value = &kAnyNumber},
     .select = SelectRom, .counts_down = true,
     .bit0 = kRomShort, .bit1 = kRomLong, .endian = 0, .min_pilot = kPilotSetting,
     .byte_runs = false, .decode = GetROMData, .search = RomSearch, .sync = GetROMSync,
     .short_name = "ROM  ", .trailer = true, .line = RomLine, .save = RomSave,
     .tone = true},
    {.type = kZoids, .option = {.word = "zoi", .key = 2, .usage = "/zoi      Zoids Loader"},
     .select = SelectZoids, .counts_down = true,
     .pilot_byte = 0x02, .sync_byte = 0x09, .bit0 = kSttBit0, .bit1 = kSttBit1,
     .decode = GetZoidsData, .short_name = "Zoids", .chart = {"Zoids", 1},
     .yields_to = ZoidsYieldsTo},
    {.type = kRainbird, .option = {.word = "rain", .key = 2, .usage = "/rain     Rainbird Loader"},
     .pilot_byte = 0x63, .sync_byte = 0x64, .bit0 = kRainBit0, .bit1 = kRainBit1,
     .decode = RainbirdDecode, .short_name = "Rainb", .checksum_start = 167,
     .chart = {"Rainbird", 3}},
    {.type = kKettle, .option = {.word = "ket", .usage = "/ket      Kettle Loader"},
     .pilot_byte = 0x63, .sync_byte = 0x64, .bit0 = kKettleBit0, .bit1 = kKettleBit1,
     .decode = KettleDecode, .short_name = "Kettl", .checksum_start = 167,
     .chart = {"Kettle", 4}},
    {.type = kStt, .option = {.word = "stt", .usage = "/stt      Standard Turbo Tape"},
     .pilot_byte = 0x02, .sync_byte = 0x09, .bit0 = kSttBit0, .bit1 = kSttBit1,
     .decode = GetStandardTurboTapeData, .short_name = "Turbo", .checksum_start = 10,
     .line = SttLine, .chart = {"Turbo", 2}, .links = Links::kDataAfterHeader},
    {.type = k180, .option = {.word = "180", .usage = "/180      180 Loader"},
     .pilot_byte = 0x40, .sync_byte = 0x5A, .bit0 = kFastBit0, .bit1 = kFastBit1,
     .decode = Get180Data, .short_name = "180  ", .checksum_start = 5, .chart = {"180", 5}},
    {.type = k720, .option = {.word = "720", .usage = "/720      720 Degress Loader"},
     .pilot_byte = 0x20, .sync_byte = 0xFF, .bit0 = kFastBit0, .bit1 = kFastBit1,
     .decode = Get720Data, .short_name = "720  ", .name_kind = "Data:", .name_offset = 1,
     .name_size = 16, .chart = {"720", 6}},
    {.type = kAce, .option = {.word = "ace", .usage = "/ace      Ace of Aces Loader"},
     .pilot_byte = 0x80, .sync_byte = 0xFF, .bit0 = kFastBit0, .bit1 = kFastBit1,
     .decode = GetAceData, .short_name = "Ace  ", .name_kind = "Data:", .name_offset = 5,
     .name_size = 10, .checksum_start = 21, .chart = {"Ace", 7}},
    // Erebus has no line in the usage text.
    {.type = kErebus, .option = {.word = "ere"},
     .pilot_byte = 0xAA, .sync_byte = 0x50, .bit0 = kFastBit0, .bit1 = kFastBit1,
     .decode = GetErebusData, .short_name = "Erbus", .checksum_start = 9,
     .chart = {"Erebus", 8}},
    {.type = kPlayers, .option = {.word = "joe", .usage = "/joe      Players Loader"},
     .select = SelectPlayers,
     .pilot_byte = 0xA0, .sync_byte = 0x0A, .bit0 = kJoeBit0, .bit1 = kJoeBit1, .endian = 0,
     .decode = GetJoeData, .search = PlayersSearch, .short_name = "Plyrs", .line = PlayersLine,
     .links = Links::kWithoutLeadIn, .chain_over = PlayersChainOver,
     .chain_end = PlayersChainEnd},
    {.type = kNova, .option = {.word = "nova", .usage = "/nova     NovaLoad"},
     .bit0 = kNovaBit0, .bit1 = kNovaBit1, .endian = 0, .min_pilot = 1000,
     .decode = GetNovaLoadData, .search = ToneSearch, .short_name = "Nova ", .trailer = true,
     .sub_blocks = true, .line = NovaLine, .tone = true, .trail_tone = true},
    {.type = kOcean,
     .option = {.word = "ocean", .usage = "/ocean n  Ocean/Imagine Loader Type n (1-3) ",
                .value = &kOceanTypes},
     .bit0 = kNovaBit0, .bit1 = kNovaBit1, .endian = 0, .min_pilot = 3000,
     .decode = GetOceanData, .search = ToneSearch, .short_name = "Ocean", .trailer = true,
     .sub_blocks = true, .tone = true, .trail_tone = true},
    {.type = kMastertronic, .option = {.word = "mast", .usage = "/mast     Mastertronic Loader"},
     .sync_byte = 0x16, .bit0 = kMastBit0, .bit1 = kMastBit1, .min_pilot = 1,
     .decode = GetMastertronicData, .search = MastSearch, .short_name = "Mastr",
     .save = MastSave, .group = "Mastertronic Block", .group_line = MastChainLine,
     .chain_end = MastChainEnd},
};
// Catches a type added without a row, or a row without a type. It compares counts only: two rows
// of one type would still pass.
static_assert(std::size(kLoaders) == kLoaderCount, "one row per loader type");

}  // namespace

// The array has no end marker, so callers must stop after kLoaderCount rows.
const Loader* Loaders() { return kLoaders; }

// Scans for the type instead of indexing, because rows stand in search order: index 1 holds Zoids,
// whose type is 12.
const Loader* FindLoader(int32_t type) {
  for (const Loader& l : kLoaders)
    if (l.type == type) return &l;
  return nullptr;
}

// Row order decides, not type number: with both /stt (type 1) and /zoi (type 12) set, Zoids is
// returned first. A ROM count of -1 is nonzero too, so it keeps ROM selected.
int32_t SelectLoader(const Grab& g) {
  for (const Loader& l : kLoaders)
    if (g.chosen[l.type] != 0) return l.type;
  return kNoLoader;
}

void Choose(GrabSettings& s, const Loader& l, int32_t value) {
  if (l.select) {
    l.select(s, value);
  } else {
    // Without a value the setting is 1, since the 0 passed for such a switch would leave the
    // loader unselected. For example, Nova stores 1, while Ocean with value 2 stores 2.
    s.chosen[l.type] = l.option.value ? value : 1;
  }
}

int32_t LeastLeadIn(const Grab& g, const Loader& l) {
  return l.min_pilot == kPilotSetting ? g.MIN_ROM_PILOT : l.min_pilot;
}

int SearchPilot(Grab& g, const Loader& l) {
  if (l.search) return l.search(g, l);
  // The row's min_pilot goes in unresolved, so a row using kPilotSetting needs a search step of
  // its own that calls LeastLeadIn, as ROM has.
  return GetTurboTapePilot(g, l.pilot_byte, l.sync_byte, l.bit0, l.bit1, l.endian, 0, l.min_pilot);
}

BlockLine GetBlockLine(const Grab& g, const Loader& l) {
  BlockLine line;
  if (l.line) {
    line = l.line(g, l);
  } else {
    // The prefix and GetName's 16 characters make 21, the width of the dashes used when the row
    // has no name.
    line.name_field = l.name_kind ? l.name_kind + GetName(g, l.name_offset, l.name_size) : kNoNameField;
    // Offset 0 would be a valid start; only a negative one leaves the mark empty.
    if (l.checksum_start >= 0) line.mark = GetCheckSum(g, l.checksum_start);
    line.has_trail = l.trailer;
  }
  // These fields are filled after either branch, so a line step decides only the name field, the
  // mark and has_trail; values it gives the others are replaced.
  line.len = g.pos;
  line.pilot = g.pilot;
  line.trailing = g.trailing;
  line.has_blocks = l.sub_blocks;
  line.blocks = g.num_blocks;
  line.endian = l.endian;
  return line;
}

void SaveLoaderBlock(Grab& g, const Loader& l) {
  if (l.save) {
    l.save(g, l);
    return;
  }
  // Trailing bytes are written only for a row with trailer set; for others the count is 0, even if
  // g.trailing is not. The trailing byte's value and the additional bits keep their defaults of 0.
  SaveTurboTapeData(g, {.lead_in_byte = l.pilot_byte, .bit0 = l.bit0, .bit1 = l.bit1, .endian = l.endian,
                        .trailing = l.trailer ? g.trailing : 0});
}

std::string GetName(const Grab& g, int32_t start, int32_t size) {
  std::string name(16, ' ');
  for (int32_t n = 0; n < 16; ++n) {
    // Positions past size or past the end of the record stay blank, so the result is 16 characters
    // whatever the row asks for. Ace, with offset 5 and size 10, shows data[5] to data[14] and
    // then six blanks.
    if (n >= size || start + n >= kDataSize) continue;
    const uint8_t c = g.data[start + n];
    // Bytes outside this range also stay blank, which keeps control codes out of the report
    // without shifting later characters.
    if (c >= 0x20 && c <= 0x7D) name[n] = static_cast<char>(c);
  }
  return name;
}

}  // namespace rlmgrab
