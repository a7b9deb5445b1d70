#include "rlmgrab/chained_loaders.h"

#include <algorithm>

#include "rlmgrab/rlm_writer.h"
#include "rlmgrab/rom_loader.h"
#include "rlmgrab/turbo_loaders.h"
#include "rlmgrab/wave_stream.h"
#include "shared/formats/byte_fields.h"

namespace rlmgrab {

namespace {

// One byte run with the given wave lengths and bit order; returns the bytes read.
int32_t Run(Grab& g, int32_t bit0, int32_t bit1, int32_t endian, int32_t count,
            int32_t addbit = 0) {
  return GetNumberOfTurboTapeBytes(g, count, bit0, bit1, nullptr, endian, nullptr, addbit);
}

int32_t NovaRun(Grab& g, int32_t count) { return Run(g, kNovaBit0, kNovaBit1, 0, count); }

}  // namespace

int HeaderFollows(Grab& g, int32_t count, int32_t bit0, int32_t bit1, int32_t endian,
                  int32_t addbit) {
  const int32_t start = g.cur, pos = g.pos, cut = g.data_cut, overflow = g.overflow;
  const uint8_t run_byte = g.run_byte;
  const uint32_t run_sum = g.run_sum;
  const int32_t n = Run(g, bit0, bit1, endian, count, addbit);
  const bool complete = n == count && !g.overflow && g.dataleft;
  // The look-ahead bytes went behind the waiting record; it stays as it was.
  g.pos = pos;
  g.data_cut = cut;
  g.overflow = overflow;
  g.run_byte = run_byte;
  g.run_sum = run_sum;
  if (complete) {
    g.cur = start;
    g.lead_start = start;
    g.pilot = 0;
    return 1;
  }
  const int32_t end = g.cur;
  g.cur = start;
  PassOver(g, end);
  return 0;
}

int GetJoeData(Grab& g) {
  g.data_cut = 0;
  if (g.players_blocks == 0) {
    g.pos = 1;
    g.data[0] = 0x0A;
    int32_t len = 0;
    double total = 0;
    const int32_t n = GetNumberOfTurboTapeBytes(g, 13, kJoeBit0, kJoeBit1, &len, 0, &total, 0);
    bool countdown = n > 0 && g.pos >= 10;
    for (int i = 1; countdown && i <= 9; ++i) countdown = g.data[i] == 10 - i;
    if (!countdown) {
      g.pause += total;
      return 0;
    }
    g.blockend = Get2(&g.data[10]);
    g.blocklen = Get2(&g.data[12]);
  } else {
    g.pos = 0;
    if (Run(g, kJoeBit0, kJoeBit1, 0, 4) < 4) return 0;
    g.blockend = Get2(&g.data[0]);
    g.blocklen = Get2(&g.data[2]);
  }
  g.players_blocks++;
  return Run(g, kJoeBit0, kJoeBit1, 0, g.blocklen + 2) == 0 ? 0 : 1;
}

std::string GetJoeCheckSum(const Grab& g) {
  if (g.blocklen == 0 && g.blockend == 0) return CheckMark(g, true);
  const int32_t a = g.players_blocks == 1 ? 14 : 4;
  if (a + g.blocklen + 1 >= g.pos) return CheckMark(g, false);
  uint8_t x = 0;
  for (int32_t j = 1; j <= g.blocklen; ++j)
    x ^= g.data[a + j] ^ static_cast<uint8_t>(g.blockend + 1 - j);
  return CheckMark(g, x == g.data[a + g.blocklen + 1]);
}

namespace {

// NovaLoad's loader and main block: (address byte, 256 bytes, check byte) until the end mark.
// False when the stream ends in it; a check byte that does not match clears `good`.
bool NovaMainBlocks(Grab& g, bool& good) {
  if (NovaRun(g, 1) == 0) return false;
  uint8_t address = g.run_byte;
  uint8_t endmark = 0xF0;
  while (address != endmark) {
    g.run_sum = address;
    if (NovaRun(g, 256) == 0) return false;
    g.num_blocks++;
    const uint8_t sum = static_cast<uint8_t>(g.run_sum);
    if (NovaRun(g, 1) == 0) return false;
    if (g.run_byte != sum) good = false;
    if (NovaRun(g, 1) == 0) return false;
    address = g.run_byte;
    if (address == 0xF0) endmark = 0x00;
  }
  return true;
}

// A NovaLoad named file: name length, name, 6 bytes (the last 2 the length + 256), then chunks
// of up to 256 bytes, each preceded by the running sum; a final check byte. As NovaMainBlocks.
bool NovaNamedFile(Grab& g, bool& good) {
  const int32_t namelen = g.data[2];
  g.run_sum = static_cast<uint8_t>(namelen);
  if (namelen != 0 && NovaRun(g, namelen) == 0) return false;
  if (NovaRun(g, 6) == 0) return false;
  int32_t r = g.pos >= 2 && g.pos <= kDataSize ? Get2(&g.data[g.pos - 2]) - 256 : 0;
  while (r != 0) {
    const uint8_t sum = static_cast<uint8_t>(g.run_sum);
    if (NovaRun(g, 1) == 0) return false;
    if (g.run_byte != sum) good = false;  // the check byte itself enters the sum
    const int32_t chunk = std::min<int32_t>(r, 256);
    if (NovaRun(g, chunk) == 0) return false;
    g.num_blocks++;
    r -= chunk;
  }
  const uint8_t sum = static_cast<uint8_t>(g.run_sum);
  if (NovaRun(g, 1) == 0) return false;
  if (g.run_byte != sum) good = false;
  return true;
}

// NovaLoad's trailer bytes: measured from g.trail_at, not kept.
void NovaTrailer(Grab& g) {
  const int32_t saved_pos = g.pos;
  const int32_t saved_cut = g.data_cut;
  g.trail_at = g.cur;
  g.trailing = NovaRun(g, 999999);
  g.pos = saved_pos;
  g.data_cut = saved_cut;
}

}  // namespace

int GetNovaLoadData(Grab& g) {
  bool good = true;
  g.data_cut = 0;
  g.pos = 1;
  g.data[0] = 0x80;
  g.num_blocks = 0;
  if (NovaRun(g, 2) == 0 || g.pos < 3 || g.data[1] != 0xAA) return 0;
  if (!(g.data[2] == 0x55 ? NovaMainBlocks(g, good) : NovaNamedFile(g, good))) return 0;
  NovaTrailer(g);
  g.novacheck = good;
  return 1;
}

int GetOceanData(Grab& g) {
  g.data_cut = 0;
  g.pos = 1;
  g.data[0] = 0x80;
  g.num_blocks = 0;
  uint8_t address = 0xFF;
  if (g.chosen[kOcean] > 1) {
    if (NovaRun(g, 1) == 0 || g.run_byte != 0xAA) return 0;
  }
  const uint8_t end = g.chosen[kOcean] == 3 ? 2 : 0;
  while (address != end) {
    if (NovaRun(g, 2) == 0) return 0;
    address = g.run_byte;
    if (address != end) {
      if (NovaRun(g, 256) == 0) return 0;
      g.num_blocks++;
    }
  }
  g.trail_at = g.cur;
  const int32_t kept_pilot = g.pilot;
  g.pilot = 0;
  // The wave that ends the trailer is the gap after the block: it stays in the stream, or,
  // at the end of the input, is carried into the pause after the block.
  if (GetContinousPilot(g, kNovaBit0, kNovaBit1, 0))
    g.cur = g.last;
  else
    g.carry = g.wav;
  g.trailing = g.pilot / 8;
  g.pilot = kept_pilot;
  return 1;
}

namespace {

// What a Mastertronic sub-block loaded at `start` sets for the sub-blocks after it, from its
// first content byte.
void MastFormatChange(ChainState& c, int32_t start, int32_t content) {
  switch (start) {
    case 0x034B:  // a block 0x17 carries 0 to 3 additional bits
      c.mast_bits = std::clamp(content - 8, 0, 3);
      break;
    case 0x03A4:  // a negative count would read nothing, ever again
      c.mast_header = std::max(content - 3, 0);
      break;
    case 0x0347:
      c.mast_endian = content == 0x26 ? 1 : 0;
      break;
    case 0x03BB:
      c.mast_leadin = 1;
      break;
    default:
      break;
  }
}

}  // namespace

int GetMastertronicData(Grab& g) {
  g.data_cut = 0;
  g.old_mast_bits = g.mast_bits;
  g.old_mast_endian = g.mast_endian;
  g.pos = 0;
  if (g.mast_leadin) {
    g.pos = 1;
    g.data[0] = g.sync_read;
  }
  g.overflow = 0;
  g.mast_leadin = 0;
  auto run = [&](int32_t count) {
    return Run(g, kMastBit0, kMastBit1, g.old_mast_endian, count, g.old_mast_bits);
  };
  if (g.mast_header != 0 && run(g.mast_header) == 0) return 0;
  const int32_t at = g.pos;
  // Without its two addresses and first content byte there is no sub-block.
  if (run(5) < 5 || at + 5 > kDataSize) return 0;
  const int32_t end = g.data[at] << 8 | g.data[at + 1];
  const int32_t start = g.data[at + 2] << 8 | g.data[at + 3];
  MastFormatChange(g, start, g.data[at + 4]);
  const int32_t length = end - start;
  if (length - 1 > 0 && run(length - 1) == 0) return 0;
  g.num_blocks++;
  g.mast_combined += g.pos;
  return 1;
}

void SelectPlayers(GrabSettings& s, int32_t) {
  s.chosen[kPlayers] = 1;
  s.chosen[kRom] = 6;
}

int PlayersSearch(Grab& g, const Loader& l) {
  if (g.players_blocks > 0) return HeaderFollows(g, 4, l.bit0, l.bit1, l.endian, 0);
  return GetTurboTapePilot(g, l.pilot_byte, l.sync_byte, l.bit0, l.bit1, l.endian, 0, l.min_pilot);
}

BlockLine PlayersLine(const Grab& g, const Loader&) { return {kNoNameField, GetJoeCheckSum(g)}; }

bool PlayersChainOver(const Grab& g) {
  return g.players_blocks > 0 && g.blocklen == 0 && g.blockend == 0;
}

void PlayersChainEnd(Grab& g) { g.players_blocks = 0; }

int ToneSearch(Grab& g, const Loader& l) {
  const int ok = GetContinousPilot(g, l.bit0, l.bit1, l.min_pilot);
  if (ok) g.pilot /= 8;
  return ok;
}

BlockLine NovaLine(const Grab& g, const Loader&) {
  BlockLine line{"Data:" + GetName(g, 3, g.data[2]), CheckMark(g, g.novacheck), true};
  if (g.data[2] == 0x55) line.name_field = "Loader and Main Block";
  if (g.data[2] == 0) line.name_field = kNoNameField;
  return line;
}

int MastSearch(Grab& g, const Loader& l) {
  if (!g.mast_leadin)
    return HeaderFollows(g, g.mast_header + 5, l.bit0, l.bit1, g.mast_endian, g.mast_bits);
  return GetTurboTapePilot(g, l.pilot_byte, l.sync_byte, kMastPilotBit0, kMastPilotBit1,
                           g.mast_endian, g.mast_bits, 1);
}

void MastSave(Grab& g, const Loader& l) {
  SaveTurboTapeData(g, {.lead_in_byte = l.pilot_byte, .bit0 = l.bit0, .bit1 = l.bit1,
                        .endian = g.old_mast_endian,
                        .additional = static_cast<uint8_t>(g.old_mast_bits | 8)});
}

BlockLine MastChainLine(const Grab& g) {
  BlockLine line{"Combined Block       "};
  line.len = g.mast_combined;
  line.pilot = 256;
  line.has_blocks = true;
  line.blocks = g.num_blocks;
  return line;
}

void MastChainEnd(Grab& g) {
  static_cast<ChainState&>(g) = ChainState{};
  g.num_blocks = 0;
}

}  // namespace rlmgrab
