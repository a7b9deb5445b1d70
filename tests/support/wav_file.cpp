/*
 * Walks the chunks of a WAV file held in memory and copies out the format fields and the sample
 * bytes. A file without the RIFF/WAVE header returns at once with `ok` false.
 */
#include "support/wav_file.h"

#include <cstdint>

#include "support/run_program.h"

namespace {
uint32_t Le(const std::string& s, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}
}  // namespace

WavCapture ReadWav(const std::string& path) {
  WavCapture w;
  std::string f = ReadFileBytes(path);
  if (f.size() < 12 || f.compare(0, 4, "RIFF") != 0 || f.compare(8, 4, "WAVE") != 0) return w;
  bool fmt = false, data = false;
  for (size_t at = 12; at + 8 <= f.size();) {
    std::string id = f.substr(at, 4);
    size_t len = Le(f, at + 4, 4);
    size_t body = at + 8;
    if (id == "fmt " && body + 16 <= f.size()) {
      w.format = static_cast<int>(Le(f, body, 2));
      w.channels = static_cast<int>(Le(f, body + 2, 2));
      w.rate = static_cast<int>(Le(f, body + 4, 4));
      w.bits = static_cast<int>(Le(f, body + 14, 2));
      fmt = true;
    } else if (id == "data") {
      // substr stops at the end of the file, so a data chunk that declares too much yields the
      // bytes present.
      w.samples = f.substr(body, len);
      data = true;
    }
    // Chunks start at even distances: a length of 5 advances by 6.
    at = body + len + (len & 1);
  }
  w.ok = fmt && data;
  return w;
}
