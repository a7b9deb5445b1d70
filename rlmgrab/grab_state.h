// The run state of rlmgrab, split by owner: the switch settings, the wave stream, the
// decoded-block record, each loader family's state and the conversion's. One Grab per run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "rlmgrab/loader_types.h"
#include "rlmgrab/stream_state.h"
#include "shared/files/out_file.h"
#include "shared/formats/sound_file.h"

namespace rlmgrab {

// Bytes the decoded-block record can hold.
inline constexpr int32_t kDataSize = 131072;

// ROM blocks read before the turbo loader when the command line does not say.
inline constexpr int32_t kDefaultRomBlocks = 4;

// Every loader's switch setting, by type: none selected but the ROM loader's default count.
constexpr std::array<int32_t, kLoaderTypes> DefaultChoice() {
  std::array<int32_t, kLoaderTypes> chosen{};
  chosen[kRom] = kDefaultRomBlocks;
  return chosen;
}

// What the command line asked for.
struct GrabSettings {
  int32_t Treshold = 127;      // VOC: samples above it are high
  bool treshold_set = false;   // "/tresh" given: it also fixes the robust front end's midpoint
  bool robust = false;         // "/robust": the robust front end measures the waves
  bool hist = false;           // "/hist": chart the wave lengths instead of decoding
  bool auto_scan = false;      // "/auto": search every loader over the whole stream
  int32_t MIN_ROM_PILOT = 79;  // minimum ROM pilot waves
  int32_t zero = 2550;         // TAP: units of a pulse byte 0
  // Each loader's switch setting by its LoaderType; nonzero: selected. A loader that counts
  // its blocks counts down the ones still to read (ROM; Zoids 1 until its block), Ocean's is
  // its type 1 to 3, the others' 1.
  std::array<int32_t, kLoaderTypes> chosen = DefaultChoice();
  int32_t tap = 0;  // input is a C64 TAP file
  SoundFileOptions input;  // samplings: "/chan n" (WAV, FLAC, AIFF) and "/u" (v reads 255 - v)
  std::string finp, fout;
  bool derived_out = false;  // fout was made from finp (no output named)
  bool replace = false;      // an existing output file may be replaced ("/y")
  bool utf8_marks = false;   // print the checksum marks as UTF-8 characters
};

// The block the decoders fill and the block writers write.
struct BlockRecord {
  std::vector<uint8_t> data = std::vector<uint8_t>(kDataSize);
  int32_t pos = 0;        // bytes in data
  int32_t pilot = 0;      // pilot waves (ROM) or lead-in bytes (turbo)
  int32_t trailing = 0;   // trailing waves (ROM) or bytes
  double pause = 0;       // T-states passed over since the last decoded block
  double carry = 0;       // signal after a block that its decoding consumed at the input's end
  int32_t num_blocks = 0; // sub-blocks of a chained block
  int32_t data_cut = 0;   // a byte of the block did not fit in data and was dropped
  uint8_t run_byte = 0;   // the last byte a byte run read (stored or not)
  uint32_t run_sum = 0;   // sum of every byte the byte runs read, for running checksums
  int32_t lead_start = 0; // stream position where the lead-in the latest search found began
  int32_t trail_at = 0;   // stream position where the latest block's trailer began (NovaLoad, Ocean)
};

// The C64 ROM loader's bit reader and checksum.
struct RomState {
  int32_t wav = 0, lwav = 0;  // latest and previous wave, T-states
  int32_t bytechecksum = 0;
  double total = 0;
};

// The turbo loaders' bit reader and the Standard Turbo Tape header.
struct TurboState {
  int32_t bittresh = 0;  // a wave above it is a 1 bit
  int32_t overflow = 0;  // a wave above twice the 1 bit's (a gap) was read
  uint8_t addbit_value = 0;
  uint8_t sync_read = 0;
  int32_t nextdatalen = 0;
  uint8_t turboid = 0;
};

// The chained loaders' state between their sub-blocks.
struct ChainState {
  int32_t blockend = 0, blocklen = 0;  // Players
  int32_t players_blocks = 0;          // Players: blocks of the chain decoded so far
  bool novacheck = false;              // NovaLoad: checksums of the last block good
  int32_t mast_bits = 1, mast_header = 0, mast_endian = 1, mast_leadin = 1;
  int32_t old_mast_bits = 0, old_mast_endian = 0;
  int32_t mast_combined = 0;
};

// Every loader family's own state: what /auto keeps of the moment each block was decoded.
struct LoaderStates : RomState, TurboState, ChainState {};

// One pass of the conversion loop: what its lead-in search, sync and decoder found.
struct PassResults {
  int32_t PilotOK = 0, SyncOK = 0, DataOK = 0;
  int32_t lst_pilot = 0;  // the lead-in of the block the pass decoded, written with it
};

// The conversion loop: which loader runs, the blocks so far, the block waiting to be written.
struct Conversion {
  int32_t nextblock = 0, previousblock = 0, block = 0;
  int32_t GotData = 0;
  int32_t lst_cut = 0;  // the waiting block lost bytes that did not fit
  OutFile ofh;
};

// One run: every part above under its own names. A function that needs only one part can take
// that part; a part is copied whole (a field added to it goes with it).
struct Grab : GrabSettings, WaveStream, BlockRecord, LoaderStates, PassResults, Conversion {};

// Empties the record: every field as a new record has it, its data storage (and what it holds)
// kept.
inline void ClearRecord(BlockRecord& r) {
  BlockRecord empty{.data = {}};
  empty.data = std::move(r.data);
  r = std::move(empty);
}

// Stores one decoded byte at data[pos] and advances pos; a byte beyond data is dropped and
// marks the block as cut.
inline void StoreByte(BlockRecord& r, uint8_t b) {
  if (r.pos < kDataSize) {
    r.data[r.pos++] = b;
  } else {
    r.data_cut = 1;
  }
}

}  // namespace rlmgrab
