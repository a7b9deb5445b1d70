#include "shared/formats/sound_header.h"

#include "shared/formats/byte_fields.h"
#include "shared/formats/file_kind.h"

namespace {

// Copies the `n` bytes at `offset`; false when the file does not hold them.
bool ReadAt(InputBytes& fh, int64_t offset, uint8_t* buf, size_t n) {
  return offset >= 0 && fh.ReadAt(static_cast<uint64_t>(offset), buf, n) == n;
}

// A count or length that a recorder left as a placeholder: it claims nothing.
bool IsPlaceholder(uint32_t n) { return n == 0 || n == 0xFFFFFFFFu; }

// The frames an AIFF "COMM" chunk of body length `len` at `body` declares; -1 when it is cut
// short or its count is a placeholder.
int64_t CommFrames(InputBytes& fh, int64_t body, uint32_t len) {
  uint8_t comm[6];
  if (len < sizeof comm || !ReadAt(fh, body, comm, sizeof comm)) return -1;
  const uint32_t frames = Get4Big(comm + 2);
  return IsPlaceholder(frames) ? -1 : frames;
}

// The bytes of one frame by the WAV "fmt " chunk of body length `len` at `body`; -1 when the
// chunk is cut short or its format packs samples across frames.
int64_t FrameBytes(InputBytes& fh, int64_t body, uint32_t len, bool big_endian) {
  uint8_t fmt[kWavFormatLeast];
  if (len < sizeof fmt || !ReadAt(fh, body, fmt, sizeof fmt)) return -1;
  const WavFormat f = ReadWavFormat(fmt, sizeof fmt, big_endian);
  // Plain, float and extensible samples fill whole frames; packed formats do not.
  if (f.tag != 1 && f.tag != 3 && f.tag != 0xFFFE) return -1;
  return f.block_align;
}

}  // namespace

int64_t DeclaredSoundFrames(const std::string& path) {
  InputBytes in;
  if (in.Open(path) != kInputLoaded || !in.regular()) return -1;
  return DeclaredSoundFrames(in);
}

int64_t DeclaredSoundFrames(InputBytes& fh) {
  uint8_t head[12];
  if (!ReadAt(fh, 0, head, sizeof head)) return -1;
  const FileSniff sniff = SniffFile({head, sizeof head});
  // An RF64 file's lengths lie in its "ds64" chunk, which is not read.
  const bool wav = sniff.kind == FileKind::kWav && sniff.container != WavContainer::kRf64;
  const bool aiff = sniff.kind == FileKind::kAiff;
  if (!wav && !aiff) return -1;
  int64_t frame_bytes = 0;
  // The chunks, each an id and a length, padded to an even length; a few hundred at most.
  int64_t at = 12;
  for (int chunks = 0; chunks < 256; ++chunks) {
    uint8_t bytes[kChunkHeaderBytes];
    if (!ReadAt(fh, at, bytes, sizeof bytes)) return -1;
    const ChunkHeader chunk = ReadChunkHeader(bytes, sniff.big_endian);
    const int64_t body = at + static_cast<int64_t>(kChunkHeaderBytes);
    if (aiff && IsChunk(chunk, "COMM")) return CommFrames(fh, body, chunk.length);
    if (wav && IsChunk(chunk, "fmt ")) {
      frame_bytes = FrameBytes(fh, body, chunk.length, sniff.big_endian);
      if (frame_bytes < 0) return -1;
    }
    if (wav && IsChunk(chunk, "data")) {
      if (frame_bytes == 0 || IsPlaceholder(chunk.length)) return -1;
      return chunk.length / frame_bytes;
    }
    at = static_cast<int64_t>(NextChunkAt(static_cast<uint64_t>(at), chunk.length));
  }
  return -1;
}
