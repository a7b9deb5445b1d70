// The C64 TAP raw pulse file: its fixed header, the reader of its pulse bytes, and the writer
// that puts the pulse bytes behind the header at once and fills in their number at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "shared/files/input_bytes.h"
#include "shared/files/out_file.h"

// The 16 fixed bytes every TAP file starts with: "C64-TAPE-RAW", version 0, three reserved 0s.
extern const uint8_t tapbuf[16];
// The signature a TAP file starts with, and the test for it: true when the `len` bytes at
// `head` start with the signature.
inline constexpr std::string_view kTapSignature = "C64-TAPE-RAW";
bool IsTapSignature(const uint8_t* head, size_t len);
// The same test on the first bytes of an input.
inline bool IsTapSignature(ByteSpan head) { return IsTapSignature(head.data, head.length); }
// Bytes before the first pulse byte: the fixed bytes and the 4-byte data length.
inline constexpr int kTapHeaderLen = 20;
// Size of the writer's pulse buffer.
inline constexpr int kTapBufLen = 16384;
// Clock cycles per TAP unit, the PAL C64 clock, and the length in units of a 0 byte.
inline constexpr int kTapUnitCycles = 8;
inline constexpr double kC64Clock = 985248.0;
inline constexpr int kTapZeroUnits = 2550;
// The most TAP units a pulse byte holds; a longer pulse is written as 0 bytes.
inline constexpr int64_t kTapByteMostUnits = 255;

// How one pulse is written: `count` bytes of `value`.
struct TapPulseBytes {
  uint8_t value = 0;
  int64_t count = 1;
};
// The bytes of a pulse of `units` TAP units: one byte holding its units when they are at most
// kTapByteMostUnits (a pulse of 0 units too is the byte 0; a negative count is taken as its
// low byte), else one 0 byte for every kTapZeroUnits it holds, at least one.
constexpr TapPulseBytes TapBytesOf(int64_t units) {
  if (units <= kTapByteMostUnits) return {static_cast<uint8_t>(units), 1};
  const int64_t zeros = units / kTapZeroUnits;
  return {0, zeros == 0 ? 1 : zeros};
}

// Loads a TAP file's pulse bytes, everything after the 20-byte header (the version byte and
// the data length field are not consulted). The header is checked before the pulses are read.
// Returns 0 loaded, 1 the file cannot be opened or is not a regular file, 2 no memory for it,
// 3 shorter than the header or not "C64-TAPE-RAW". `pulses` is replaced. A file of more than
// `max_pulses` pulse bytes ends the run with an error saying so, before they are read.
int LoadTAP(const std::string& filename, std::vector<uint8_t>& pulses,
            uint64_t max_pulses = UINT64_MAX);

// LoadTAP through `in` ("-" and pipes read whole, a regular file mapped where it can be; an
// `in` already open is used as it stands):
// `pulses` receives where the pulse bytes lie in `in`, which the caller keeps alive. The same
// results; the length limit is checked before a regular file is read. A stream is read no
// further than the limit, or than kMaxTapData pulse bytes (all a length field can count) when
// that is less: one that holds more ends the run with the same error, naming that number.
int LoadTapInput(InputBytes& in, const std::string& filename, ByteSpan& pulses,
                 uint64_t max_pulses = UINT64_MAX);

// The data length field of the TAP input `in`, read where its bytes are (call it before the
// loaded bytes are taken out of `in`); 0 when the input is too short to hold it.
uint32_t TapDataLength(InputBytes& in);

// Warns "<filename> is damaged: its header gives <declared> pulse bytes, the file holds <held>"
// and marks the run incomplete (MarkIncomplete) when the TAP file holds fewer pulse bytes than
// its header's data length `declared`; a length of 0 claims nothing. A longer file says nothing.
void WarnIfTapCut(const std::string& filename, uint32_t declared, uint64_t held);

// Where the writer's pulse bytes go.
enum class TapMode {
  kClosed,   // no output yet
  kWrite,    // to the output behind a placeholder length, filled in at the end
  kCount,    // counted only: a first pass over the input of an output that cannot seek
  kCounted,  // to an output that cannot seek, behind the length counted by that pass
  kHold,     // kept in memory, for an output that cannot seek, written whole at the end
};

// The writer's state for one TAP file. Use: CreateTapOutput, any number of PutTapByte and
// PutTapBytes, FinishTap. An output that cannot seek (a pipe) gets its pulses kept in memory,
// unless the caller counts them first: BeginTapCount, the same pulses, BeginTapData, the pulses
// again. Destroyed before FinishTap (an error unwinding the run), the writer completes the TAP
// file with the pulses put so far; it is put in place only where no file of its name existed
// (OutFile::CloseFailedRun), and never when writing it failed: an older output stays.
struct TapWriter {
  std::vector<uint8_t> filebuf = std::vector<uint8_t>(kTapBufLen);
  int bufpos = 0;         // bytes in filebuf
  uint64_t wlen = 0;      // pulse bytes put so far
  uint64_t counted = 0;   // pulse bytes of the counting pass (kCounted)
  TapMode mode = TapMode::kClosed;
  std::vector<uint8_t> held;  // the pulse bytes of kHold
  OutFile ofh;

  TapWriter() = default;
  TapWriter(const TapWriter&) = delete;
  TapWriter& operator=(const TapWriter&) = delete;
  ~TapWriter();
};

// The most pulse bytes the 4-byte length field can count.
inline constexpr uint64_t kMaxTapData = 0xFFFFFFFFu;

// Creates the output file `fout` (an OutFile: written beside it, put in place at the end) and,
// when it can seek, writes the 16 fixed bytes and a placeholder length. Returns true when it
// can seek; false leaves the writer holding the pulses in memory (or counting, see above).
bool CreateTapOutput(TapWriter& w, const std::string& fout);

// For an output that cannot seek: the pulses put from now on are only counted.
void BeginTapCount(TapWriter& w);
// After the counting pass: writes the 16 fixed bytes and the counted length; the pulses put
// from now on, which must be the same number, go to the output.
void BeginTapData(TapWriter& w);

// Writes the buffered pulse bytes out (or counts or keeps them) and empties the buffer. Ends
// the run with "The .TAP file <name> would grow beyond 4 GiB!" when the length field could not
// hold their number; the output is then removed.
void FlushTapBuffer(TapWriter& w);

// Appends one pulse byte; a full buffer goes out. Inline, and with the counters settled before
// the byte is stored: the writers call it for every pulse.
inline void PutTapByte(TapWriter& w, uint8_t b) {
  const int pos = w.bufpos;
  w.bufpos = pos + 1;
  ++w.wlen;
  w.filebuf.data()[pos] = b;
  if (pos + 1 == kTapBufLen) FlushTapBuffer(w);
}

// Appends the `n` pulse bytes at `data`, as `n` calls of PutTapByte would; for writers that
// collect a run of pulses first. A long run goes out without being copied.
void PutTapBytes(TapWriter& w, const uint8_t* data, size_t n);

// Writes the rest of the buffer and completes the file: the length filled in (or, for an
// output that cannot seek and was not counted, the header and the pulses kept in memory);
// then puts the output in place and closes it.
void FinishTap(TapWriter& w);
