// The run state of rlmgrab: switch settings, the wave stream, the decoded-block record, the
// loader decoders' state and the conversion state. One Grab per run; tests build a fresh one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/mapped_file.h"
#include "shared/out_file.h"
#include "shared/sound_file.h"

namespace rlmgrab {

// A stretch of the stream's bytes [start, end) that lies at `data` in a mapped input file.
struct RawSpan {
  int32_t start = 0, end = 0;
  const uint8_t* data = nullptr;
};

// VOC: the falling edges of a stretch of samples, the indices of the low samples that follow a
// high one at threshold `treshold`. Every edge in (lo, next - 1] is listed in list[0, n) in
// order, so the wave from a position in [lo, next - 1] ends at the first listed edge after it.
// The list is scanned ahead in chunks and its older edges dropped as the stream advances.
struct EdgeWindow {
  std::vector<int32_t> list;  // allocated on the first scan
  int32_t n = 0;
  int32_t lo = 0;
  int32_t next = 0;            // the next sample to classify
  bool carry = false;          // sample next - 1 is high (false right after a restart)
  bool built = false;          // a window exists (for threshold `treshold`)
  int32_t treshold = 0;
  // list[at] is the first edge after stream position `from` (-1: none worked out).
  int32_t at = 0;
  int32_t from = -1;
};

// Bytes the decoded-block record can hold.
inline constexpr int32_t kDataSize = 131072;

struct Grab {
  // Switch settings.
  int32_t Treshold = 127;      // VOC: samples above it are high
  bool treshold_set = false;   // "/tresh" given: it also fixes the robust front end's midpoint
  bool robust = false;         // "/robust": the robust front end measures the waves
  bool hist = false;           // "/hist": chart the wave lengths instead of decoding
  int32_t MIN_ROM_PILOT = 79;  // minimum ROM pilot waves
  int32_t zero = 2550;         // TAP: units of a pulse byte 0
  int32_t rom = 4;             // ROM blocks still to read before the turbo loader
  int32_t stt = 0, g180 = 0, g720 = 0, ace = 0, ere = 0, nova = 0, mast = 0, ket = 0, rain = 0;
  int32_t joe = 0;  // Players: 1 selected, counts up with every block
  int32_t ocn = 0;  // Ocean/Imagine type 1 to 3
  int32_t zoi = 0;  // Zoids: 1 selected, 0 after its block
  int32_t tap = 0;  // input is a C64 TAP file
  SoundFileOptions input;  // samplings: "/chan n" (WAV, FLAC, AIFF) and "/u" (v reads 255 - v)
  std::string finp, fout;
  bool derived_out = false;  // fout was made from finp (no output named)
  bool replace = false;      // an existing output file may be replaced ("/y")
  bool utf8_marks = false;  // print the checksum marks as UTF-8 characters

  // Wave stream.
  std::vector<uint8_t> raw;  // VOC samples or TAP pulse bytes (when spans is empty)
  MappedFile map;              // the input file, when its bytes are used where they lie
  std::vector<RawSpan> spans;  // where the stream's bytes lie in map, in order; TAP: one
  size_t span_at = 0;          // the span the latest sample scan ended in
  EdgeWindow edge;             // VOC: where the waves of the stretch being read end
  int32_t rawlen = 0;
  int32_t rate = 0;          // VOC sampling rate
  int32_t cur = 0;           // next sample or pulse byte
  int32_t last = 0;          // where the latest wave began
  int32_t dataleft = 1;      // 0 once the end of raw was reached
  double cycle = 0;          // VOC: samples per T-state
  std::vector<int32_t> count_waves;  // VOC: the wave of every short sample count at
  double count_waves_cycle = 0;      // this cycle (worked out on the first wave)
  bool count_waves_rising = false;   // no entry of count_waves below the one before
  int32_t wav = 0, lwav = 0; // latest and previous wave, T-states

  // Decoded-block record.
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

  // C64 ROM loader.
  int32_t bytechecksum = 0;
  double total = 0;

  // Turbo machinery.
  int32_t bittresh = 0;
  // TAP: the pulse bytes above which a wave is above bittresh (tap_bit_cut) or above the gap
  // length tap_gap_for (tap_gap_cut), for the limits they were worked out for.
  bool tap_cuts_set = false;
  int32_t tap_bit_for = 0, tap_gap_for = 0;
  uint8_t tap_bit_cut = 0, tap_gap_cut = 0;
  // TAP: the pulse bytes [tap_tone_lo, tap_tone_hi] that all continue a tone below the wave
  // tap_tone_mid, worked out around the pulse byte tap_tone_for (tap_tone_lo 0: none holds it).
  int32_t tap_tone_mid = -1;
  uint8_t tap_tone_for = 0, tap_tone_lo = 0, tap_tone_hi = 0;
  int32_t overflow = 0;
  uint8_t addbit_value = 0;
  uint8_t sync_read = 0;
  int32_t nextdatalen = 0;
  uint8_t turboid = 0;

  // Chained loaders.
  int32_t blockend = 0, blocklen = 0;  // Players
  bool novacheck = false;              // NovaLoad: checksums of the last block good
  int32_t mast_bits = 1, mast_header = 0, mast_endian = 1, mast_leadin = 1;
  int32_t old_mast_bits = 0, old_mast_endian = 0;
  int32_t mast_combined = 0;

  // Conversion.
  int32_t nextblock = 0, previousblock = 0, block = 0;
  int32_t GotData = 0, PilotOK = 0, SyncOK = 0, DataOK = 0;
  int32_t lst_pilot = 0;
  int32_t lst_cut = 0;  // the waiting block lost bytes that did not fit
  OutFile ofh;
};

// Stores one decoded byte at data[pos] and advances pos; a byte beyond data is dropped and
// marks the block as cut.
inline void StoreByte(Grab& g, uint8_t b) {
  if (g.pos < kDataSize) {
    g.data[g.pos++] = b;
  } else {
    g.data_cut = 1;
  }
}

}  // namespace rlmgrab
