// What a file is, told from its first bytes (VOC, TAP, RLM, WAV, AIFF, FLAC), and the layout of
// the WAV and AIFF chunks that the sniff and the readers of those headers walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "shared/files/byte_span.h"

// The kinds of file the suite tells apart.
enum class FileKind {
  kOther,  // none of these, or a start too short to show one
  kVoc,    // "Creative Voice File"
  kTap,    // "C64-TAPE-RAW"
  kRlm,    // the RLM magic, all of its 8 bytes
  kWav,    // "RIFF", "RIFX" or "RF64", a length, "WAVE"
  kAiff,   // "FORM", a length, "AIFF" or "AIFC"
  kFlac,   // "fLaC"
};

// The container a WAV file starts with.
enum class WavContainer {
  kRiff,  // little-endian
  kRifx,  // big-endian
  kRf64,  // little-endian, its lengths above 4 GiB in a "ds64" chunk
};

// The fields of a WAV "fmt " chunk's body that the suite reads.
struct WavFormat {
  uint32_t tag = 0;          // 1 integer PCM, 3 float, 0xFFFE extensible, others packed
  uint32_t channels = 0;
  uint32_t block_align = 0;  // bytes of one frame
  uint32_t bits = 0;         // bits of one sample (0 when the body is shorter than 16 bytes)
};

// The bytes of a "fmt " body that ReadWavFormat reads at least, and the bytes of a whole one.
inline constexpr size_t kWavFormatLeast = 14;
inline constexpr size_t kWavFormatBytes = 16;

// What a file's first bytes show.
struct FileSniff {
  FileKind kind = FileKind::kOther;
  WavContainer container = WavContainer::kRiff;  // kWav: which one
  bool big_endian = false;  // kWav in RIFX, kAiff: chunk lengths and fields are big-endian
  // kWav: the fields of the first "fmt " chunk, when it is at least kWavFormatBytes long and
  // they lie within the bytes looked at.
  std::optional<WavFormat> format;
};

// What the bytes of `head` (a file's start, as many as the caller read) show. A WAV, AIFF or
// TAP file is told from its first 12 bytes, FLAC from 4, VOC from 19, RLM from 8; a WAV's
// format chunk is looked for among the chunks that lie in `head`.
FileSniff SniffFile(ByteSpan head);

// The header of a WAV or AIFF chunk: its id, then the length of its body in the file's byte
// order. The next chunk follows the body and, after an odd length, a pad byte.
inline constexpr size_t kChunkHeaderBytes = 8;
struct ChunkHeader {
  const uint8_t* id = nullptr;  // 4 bytes, in the caller's buffer
  uint32_t length = 0;
};
// The chunk header at `p` (which must hold kChunkHeaderBytes bytes; `id` points into it).
ChunkHeader ReadChunkHeader(const uint8_t* p, bool big_endian);
// True when the chunk's id is the 4 characters of `id`.
bool IsChunk(const ChunkHeader& chunk, const char* id);
// Where the chunk after one at `at` of body length `length` starts.
inline uint64_t NextChunkAt(uint64_t at, uint32_t length) {
  return at + kChunkHeaderBytes + length + (length & 1);
}

// The fields of the `len` bytes (at least kWavFormatLeast) of a "fmt " body at `body`.
WavFormat ReadWavFormat(const uint8_t* body, size_t len, bool big_endian);
