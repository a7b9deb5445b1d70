#include "shared/sound_header.h"

#include <cstdio>
#include <cstring>


namespace {

uint32_t Field(const uint8_t* p, int n, bool big) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[big ? n - 1 - i : i]) << (8 * i);
  return v;
}

// Copies the `n` bytes at `offset`; false when the file does not hold them.
bool ReadAt(InputBytes& fh, int64_t offset, uint8_t* buf, size_t n) {
  return offset >= 0 && fh.ReadAt(static_cast<uint64_t>(offset), buf, n) == n;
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
  const bool wav = (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0) &&
                   std::memcmp(head + 8, "WAVE", 4) == 0;
  const bool aiff = std::memcmp(head, "FORM", 4) == 0 &&
                    (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0);
  if (!wav && !aiff) return -1;
  const bool big = aiff || head[3] == 'X';
  uint32_t frame_bytes = 0;
  // The chunks, each an id and a length, padded to an even length; a few hundred at most.
  int64_t at = 12;
  for (int chunks = 0; chunks < 256; ++chunks) {
    uint8_t chunk[8];
    if (!ReadAt(fh, at, chunk, sizeof chunk)) return -1;
    const uint32_t len = Field(chunk + 4, 4, big);
    const int64_t body = at + 8;
    if (aiff && std::memcmp(chunk, "COMM", 4) == 0) {
      uint8_t comm[6];
      if (len < sizeof comm || !ReadAt(fh, body, comm, sizeof comm)) return -1;
      const uint32_t frames = Field(comm + 2, 4, true);
      return frames == 0 || frames == 0xFFFFFFFFu ? -1 : frames;
    }
    if (wav && std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t fmt[14];
      if (len < sizeof fmt || !ReadAt(fh, body, fmt, sizeof fmt)) return -1;
      const uint32_t tag = Field(fmt, 2, big);
      // Plain, float and extensible samples fill whole frames; packed formats do not.
      if (tag != 1 && tag != 3 && tag != 0xFFFE) return -1;
      frame_bytes = Field(fmt + 12, 2, big);
    }
    if (wav && std::memcmp(chunk, "data", 4) == 0) {
      if (frame_bytes == 0 || len == 0 || len == 0xFFFFFFFFu) return -1;
      return len / frame_bytes;
    }
    at = body + len + (len & 1);
  }
  return -1;
}
