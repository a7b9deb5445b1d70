#include "rlmgrab/loader_table.h"

#include "rlmgrab/chained_loaders.h"
#include "rlmgrab/rlm_writer.h"
#include "rlmgrab/rom_loader.h"
#include "rlmgrab/turbo_loaders.h"

namespace rlmgrab {

namespace {

const char kDashes[] = "---------------------";

// ROM: a tone of short waves (its row's bit 0) ended by a long one (bit 1); the block's line
// tells the first copy of a header by its length and shows the trailer of the second copy.
int RomSearch(Grab& g, const Loader& l) { return GetContinousPilot(g, l.bit0, l.bit1, g.MIN_ROM_PILOT); }

BlockLine RomLine(const Grab& g, const Loader&) {
  BlockLine line{kDashes, CheckMark(g, g.bytechecksum != 0), !IsRomFirstCopy(g)};
  if (IsRomFirstCopy(g))
    line.name_field = g.pos == 202 ? "Head:" + GetName(g, 14, 16) : "Data Block           ";
  return line;
}

void RomSave(Grab& g, const Loader&) { SaveROMData(g); }

// Standard Turbo Tape: a header block (id not 0) shows its name, a data block its checksum.
BlockLine SttLine(const Grab& g, const Loader&) {
  if (g.turboid != 0) return {"Head:" + GetName(g, 15, 16), "", false};
  return {kDashes, GetCheckSum(g, 10), false};
}

// Players: the blocks after the first follow without a lead-in.
int JoeSearch(Grab& g, const Loader& l) {
  if (g.joe > 1) return HeaderFollows(g, 4, l.bit0, l.bit1, l.endian, 0);
  return GetTurboTapePilot(g, l.pilot_byte, l.sync_byte, l.bit0, l.bit1, l.endian, 0, l.min_pilot);
}

BlockLine JoeLine(const Grab& g, const Loader&) { return {kDashes, GetJoeCheckSum(g), false}; }

// NovaLoad and Ocean: a tone of 0 bits; its length in bytes.
int ToneSearch(Grab& g, const Loader& l) {
  const int ok = GetContinousPilot(g, l.bit0, l.bit1, l.min_pilot);
  if (ok) g.pilot /= 8;
  return ok;
}

BlockLine NovaLine(const Grab& g, const Loader&) {
  BlockLine line{"Data:" + GetName(g, 3, g.data[2]), CheckMark(g, g.novacheck), true};
  if (g.data[2] == 0x55) line.name_field = "Loader and Main Block";
  if (g.data[2] == 0) line.name_field = kDashes;
  return line;
}

// Mastertronic: the lead-in has bits of its own; the sub-blocks after it follow without one,
// each in the format the one before set.
int MastSearch(Grab& g, const Loader& l) {
  if (!g.mast_leadin)
    return HeaderFollows(g, g.mast_header + 5, l.bit0, l.bit1, g.mast_endian, g.mast_bits);
  return GetTurboTapePilot(g, l.pilot_byte, l.sync_byte, kMastPilotBit0, kMastPilotBit1,
                           g.mast_endian, g.mast_bits, 1);
}

void MastSave(Grab& g, const Loader& l) {
  SaveTurboTapeData(g, l.pilot_byte, l.bit0, l.bit1, g.old_mast_endian, 0, 0,
                    static_cast<uint8_t>(g.old_mast_bits | 8));
}

int KettleDecode(Grab& g) { return GetKettleData(g, kKettleBit0, kKettleBit1); }
int RainbirdDecode(Grab& g) { return GetKettleData(g, kRainBit0, kRainBit1); }

// The rows in search order. Columns: type, switch, counts down, short name, lead-in byte, sync
// byte, bit 0, bit 1, bit order, least lead-in, name kind, name offset, name size, checksum
// start, trailer, sub-blocks, byte runs, own line, then the decoder and the loader's own steps.
const Loader kLoaders[kLoaderCount] = {
    {kRom, &Grab::rom, true, "ROM  ", 0x00, 0x00, kRomShort, kRomLong, 0, 0,
     nullptr, 0, 0, -1, true, false, false, true, GetROMData, RomSearch, GetROMSync, RomLine, RomSave},
    {kZoids, &Grab::zoi, true, "Zoids", 0x02, 0x09, kSttBit0, kSttBit1, 1, 5,
     nullptr, 0, 0, -1, false, false, true, true, GetZoidsData, nullptr, nullptr, nullptr, nullptr},
    {kRainbird, &Grab::rain, false, "Rainb", 0x63, 0x64, kRainBit0, kRainBit1, 1, 5,
     nullptr, 0, 0, 167, false, false, true, true, RainbirdDecode, nullptr, nullptr, nullptr, nullptr},
    {kKettle, &Grab::ket, false, "Kettl", 0x63, 0x64, kKettleBit0, kKettleBit1, 1, 5,
     nullptr, 0, 0, 167, false, false, true, true, KettleDecode, nullptr, nullptr, nullptr, nullptr},
    {kStt, &Grab::stt, false, "Turbo", 0x02, 0x09, kSttBit0, kSttBit1, 1, 5,
     nullptr, 0, 0, 10, false, false, true, true, GetStandardTurboTapeData, nullptr, nullptr, SttLine, nullptr},
    {k180, &Grab::g180, false, "180  ", 0x40, 0x5A, kFastBit0, kFastBit1, 1, 5,
     nullptr, 0, 0, 5, false, false, true, true, Get180Data, nullptr, nullptr, nullptr, nullptr},
    {k720, &Grab::g720, false, "720  ", 0x20, 0xFF, kFastBit0, kFastBit1, 1, 5,
     "Data:", 1, 16, -1, false, false, true, true, Get720Data, nullptr, nullptr, nullptr, nullptr},
    {kAce, &Grab::ace, false, "Ace  ", 0x80, 0xFF, kFastBit0, kFastBit1, 1, 5,
     "Data:", 5, 10, 21, false, false, true, true, GetAceData, nullptr, nullptr, nullptr, nullptr},
    {kErebus, &Grab::ere, false, "Erbus", 0xAA, 0x50, kFastBit0, kFastBit1, 1, 5,
     nullptr, 0, 0, 9, false, false, true, true, GetErebusData, nullptr, nullptr, nullptr, nullptr},
    {kPlayers, &Grab::joe, false, "Plyrs", 0xA0, 0x0A, kJoeBit0, kJoeBit1, 0, 5,
     nullptr, 0, 0, -1, false, false, true, true, GetJoeData, JoeSearch, nullptr, JoeLine, nullptr},
    {kNova, &Grab::nova, false, "Nova ", 0x00, 0x00, kNovaBit0, kNovaBit1, 0, 1000,
     nullptr, 0, 0, -1, true, true, true, true, GetNovaLoadData, ToneSearch, nullptr, NovaLine, nullptr},
    {kOcean, &Grab::ocn, false, "Ocean", 0x00, 0x00, kNovaBit0, kNovaBit1, 0, 3000,
     nullptr, 0, 0, -1, true, true, true, true, GetOceanData, ToneSearch, nullptr, nullptr, nullptr},
    {kMastertronic, &Grab::mast, false, "Mastr", 0x00, 0x16, kMastBit0, kMastBit1, 1, 1,
     nullptr, 0, 0, -1, false, false, true, false, GetMastertronicData, MastSearch, nullptr, nullptr, MastSave},
};

}  // namespace

const Loader* Loaders() { return kLoaders; }

const Loader* FindLoader(int32_t type) {
  for (const Loader& l : kLoaders)
    if (l.type == type) return &l;
  return nullptr;
}

int32_t SelectLoader(const Grab& g) {
  for (const Loader& l : kLoaders)
    if (g.*l.chosen != 0) return l.type;
  return kNoLoader;
}

int SearchPilot(Grab& g, const Loader& l) {
  if (l.search) return l.search(g, l);
  return GetTurboTapePilot(g, l.pilot_byte, l.sync_byte, l.bit0, l.bit1, l.endian, 0, l.min_pilot);
}

BlockLine GetBlockLine(const Grab& g, const Loader& l) {
  if (l.line) return l.line(g, l);
  BlockLine line;
  line.name_field = l.name_kind ? l.name_kind + GetName(g, l.name_offset, l.name_size) : kDashes;
  if (l.checksum_start >= 0) line.mark = GetCheckSum(g, l.checksum_start);
  line.has_trail = l.trailer;
  return line;
}

void SaveLoaderBlock(Grab& g, const Loader& l) {
  if (l.save) {
    l.save(g, l);
    return;
  }
  SaveTurboTapeData(g, l.pilot_byte, l.bit0, l.bit1, l.endian, l.trailer ? g.trailing : 0, 0, 0);
}

std::string GetName(const Grab& g, int32_t start, int32_t size) {
  std::string name(16, ' ');
  for (int32_t n = 0; n < 16; ++n) {
    if (n >= size || start + n >= kDataSize) continue;
    const uint8_t c = g.data[start + n];
    if (c >= 0x20 && c <= 0x7D) name[n] = static_cast<char>(c);
  }
  return name;
}

}  // namespace rlmgrab
