// Loads a sampled recording stored as a Creative Voice File into one run of 8-bit samples.
// Used by the programs that measure sampled cassettes (rlmgrab, pulsein).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "shared/files/input_bytes.h"

// What LoadVOC fills. A fresh VocState is the state before loading.
struct VocState {
  std::vector<uint8_t> raw;  // sample bytes of every sound block, joined in file order
  int32_t rawlen = 0;        // number of sample bytes stored in raw
  int32_t rate = 0;          // sampling rate of the first sound block (types 1 and 9), else 0
  int32_t silence = 0;       // 1 once a silence block was met
};

// The text every VOC file starts with.
inline constexpr char kVocMagic[] = "Creative Voice File";

// A VOC file's bytes held in memory (read whole, or mapped) and the reading position in them.
// Reads follow the rules of reading the file itself: a read at or past the end delivers
// nothing, a read cut short by the end delivers what is there, a step may go past the end.
struct VocBytes {
  const uint8_t* data = nullptr;  // `size` bytes, kept alive by the caller
  size_t size = 0;
  uint64_t pos = 0;
  bool cut = false;  // set once a block's header or body, as its length gives it, runs past the end
  // The number of the next `n` bytes that the file holds.
  size_t Available(uint64_t n) const {
    return pos >= size ? 0 : static_cast<size_t>(n < size - pos ? n : size - pos);
  }
};

// Results of ReadVOCType.
enum VocBlockResult : int {
  kVocSound = 0,       // positioned at the first sample byte of a sound block
  kVocEnd = 1,         // the file ended before a sound block or terminator
  kVocTerminator = 2,  // the terminator block was reached
};

// Reads block headers from `fh` (positioned at a block header), stepping over every block
// that is not sound data, until a sound block (type 1, 2 or 9) or the terminator.
// At a sound block: leaves `fh` at its first sample byte, stores the number of sample bytes
// in *len (0 for a block too short for its fixed fields, which is stepped over whole) and,
// for types 1 and 9, the block's rate in *f; returns kVocSound. At the terminator: *len = 0,
// returns kVocTerminator. Returns kVocEnd when the read of a header or fixed field delivers no
// bytes at all; a field cut short by the end of the file reads its missing bytes as 0.
// A silence block sets st.silence. A block that the end of the file cuts (its header, fixed
// fields or stepped-over body; not a terminator's length) sets fh.cut.
int ReadVOCType(VocBytes& fh, int32_t* len, int32_t* f, VocState& st);

// Loads `filename` into `st` and prints the sampling rate, file length, silence warning and
// loaded size. The header text is checked before the file is read; the file is then read
// with one read into st.raw (sized to the file) and its blocks are walked there, the samples
// moved together at the front. Returns 0 loaded, 1 cannot open, 2 no memory, 3 not a VOC
// file or no sound block/terminator reached. Loading ends at the terminator or the end of
// the file only; an empty sound block does not end it. Nothing is ever stored beyond
// st.raw's size. More than INT32_MAX samples end the run with an error saying so. A file that
// ends inside a block keeps the samples it holds, and after the loaded size gives the warning
// "<name> is damaged after sample <n>; the rest is left out" and marks the run incomplete.
int LoadVOC(const std::string& filename, VocState& st);

// LoadVOC of the input `in`, opened by the caller (InputBytes::Open) and named `filename` in
// the texts: the header is checked on its first bytes, then a regular file is read whole and
// st.raw takes over the read buffer. A stream (a pipe, standard input) is walked as it arrives
// instead, its samples read into st.raw (sized to them) and every other byte dropped; it is
// read to its end (past the terminator too, for its length), but a stream of more than
// INT32_MAX samples, or of more than kMaxStreamBytes bytes, ends the run with the error that
// names it too long once it holds that much. The same lines and results.
int LoadVocInput(InputBytes& in, const std::string& filename, VocState& st);

// LoadVOC for a file whose bytes are all in memory (`file`, `size` the input's length, which
// `file` must cover whole): the same checks, lines and results, but the sample bytes stay where
// they lie; `spans` receives them, in order (no empty span), and st.rawlen their total; st.raw is
// left empty. Returns -1, with nothing printed, when `file` does not hold `size` bytes, or when
// the samples lie in so many small pieces (fewer than 64 samples each on average) that reading
// the file into one buffer is cheaper.
int MapVOC(const std::string& filename, ByteSpan file, int64_t size, VocState& st,
           std::vector<ByteSpan>& spans);
