// The C64 TAP raw pulse file: its fixed header, the reader of its pulse bytes, and the writer
// that spools pulse bytes through a temporary file and copies them behind the header at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "shared/out_file.h"

// The 16 fixed bytes every TAP file starts with: "C64-TAPE-RAW", version 0, three reserved 0s.
extern const uint8_t tapbuf[16];
// Bytes before the first pulse byte: the fixed bytes and the 4-byte data length.
inline constexpr int kTapHeaderLen = 20;
// Size of the writer's pulse buffer and of the pieces in which the temporary file is copied.
inline constexpr int kTapBufLen = 16384;
// Clock cycles per TAP unit, the PAL C64 clock, and the length in units of a 0 byte.
inline constexpr int kTapUnitCycles = 8;
inline constexpr double kC64Clock = 985248.0;
inline constexpr int kTapZeroUnits = 2550;

// Loads a TAP file's pulse bytes, everything after the 20-byte header (the version byte and
// the data length field are not consulted). The header is checked before the pulses are read.
// Returns 0 loaded, 1 the file cannot be opened or is not a regular file, 2 no memory for it,
// 3 shorter than the header or not "C64-TAPE-RAW". `pulses` is replaced. A file of more than
// `max_pulses` pulse bytes ends the run with an error saying so, before they are read.
int LoadTAP(const std::string& filename, std::vector<uint8_t>& pulses,
            uint64_t max_pulses = UINT64_MAX);

// The writer's state for one TAP file. Use: OpenTapTemp, optionally CreateTapOutput, any number
// of PutTapByte, FinishTap. Destroying it before FinishTap (an error unwinding the run) deletes
// the temporary file; an output file already created is left as far as it got.
struct TapWriter {
  std::vector<uint8_t> filebuf = std::vector<uint8_t>(kTapBufLen);
  int bufpos = 0;    // bytes in filebuf
  int32_t wlen = 0;  // pulse bytes written so far
  std::string ftmp;  // name of the temporary file actually in use
  std::FILE* tfh = nullptr;
  OutFile ofh;

  TapWriter() = default;
  TapWriter(const TapWriter&) = delete;
  TapWriter& operator=(const TapWriter&) = delete;
  ~TapWriter();
};

// Creates the temporary file: `fout` with its extension replaced by `ext`, created exclusively
// (never through a link, never over an existing file). When that name is taken or equals
// `finp` or `fout`, a unique name beside the output is used. Error naming the file on failure.
void OpenTapTemp(TapWriter& w, const std::string& fout, const std::string& ext,
                 const std::string& finp);

// Creates or truncates the output file `fout` and writes the 16 fixed bytes. FinishTap does
// this itself when it has not been done.
void CreateTapOutput(TapWriter& w, const std::string& fout);

// Writes the buffered pulse bytes to the temporary file and empties the buffer.
void FlushTapBuffer(TapWriter& w);

// Appends one pulse byte; a full buffer goes to the temporary file. Inline, and with the
// counters settled before the byte is stored: the writers call it for every pulse.
inline void PutTapByte(TapWriter& w, uint8_t b) {
  const int pos = w.bufpos;
  w.bufpos = pos + 1;
  ++w.wlen;
  w.filebuf.data()[pos] = b;
  if (pos + 1 == kTapBufLen) FlushTapBuffer(w);
}

// Appends the `n` pulse bytes at `data`, as `n` calls of PutTapByte would; for writers that
// collect a run of pulses first. A long run goes to the temporary file without being copied.
void PutTapBytes(TapWriter& w, const uint8_t* data, size_t n);

// Writes the rest of the buffer, then the output file: the 16 fixed bytes (unless
// CreateTapOutput wrote them), `wlen` as 4 bytes and the temporary file's contents. Deletes the
// temporary file and closes the output.
void FinishTap(TapWriter& w, const std::string& fout);
