// rlmgrab's input side: loading a VOC sampling or a C64 TAP file and delivering its signal as
// a stream of whole-wave lengths in T-states, with the wave comparison of the pilot detectors.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "rlmgrab/grab_state.h"

namespace rlmgrab {

// 1 when the first character after the last '.' of the file's own name (after the last '/')
// is 'T' or 't' (a TAP file), otherwise 0; a name without a '.' is read as a VOC file.
int32_t GetFileType(const std::string& str);

// Loads the TAP pulse bytes into g.raw/g.rawlen and prints the loading line. Returns 0 loaded,
// 1 cannot open, 2 no memory, 3 shorter than its header or not a C64 TAP file.
int LoadTAP(Grab& g, const std::string& filename);

// LoadTAP when g.tap is 1, otherwise the sampling's loader (a WAV, FLAC or AIFF file by its
// content, else a VOC file; with g.input's channel and inversion), which also sets g.rate.
// Same results.
int LoadFile(Grab& g, const std::string& filename);

// The wave of every TAP pulse byte 1 to 255 in T-states, trunc(v * 8 * 3.5524); entry 0 is
// unused (see TapZeroWave).
constexpr std::array<int32_t, 256> MakeTapWaves() {
  std::array<int32_t, 256> w{};
  for (int v = 1; v < 256; ++v) w[v] = static_cast<int32_t>(static_cast<double>(v) * 8 * 3.5524);
  return w;
}
inline constexpr std::array<int32_t, 256> kTapWave = MakeTapWaves();

// The wave of a TAP pulse byte 0: g.zero units.
int32_t TapZeroWave(const Grab& g);

// The stream's bytes from index 0 (g.raw, or the mapped input's single span for TAP input).
inline const uint8_t* TapBytes(const Grab& g) {
  return g.spans.empty() ? g.raw.data() : g.spans.front().data;
}

// GetWave for VOC input.
int32_t GetVocWave(Grab& g);

// The next wave length in T-states (0 or more). Advances g.cur, sets g.last to where the wave
// began and clears g.dataleft at the end of the stream.
inline int32_t GetWave(Grab& g) {
  if (!g.tap) return GetVocWave(g);
  g.last = g.cur;
  if (g.cur >= g.rawlen) {
    g.dataleft = 0;
    return 0;
  }
  const uint8_t v = TapBytes(g)[g.cur++];
  return v != 0 ? kTapWave[v] : TapZeroWave(g);
}

// Difference of two wave lengths in percent of the longer one, 0 to 99.
int32_t Diff(int32_t a, int32_t b);

}  // namespace rlmgrab
