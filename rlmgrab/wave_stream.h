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
// An input that is no regular file ("-", a pipe) and starts with the TAP signature is loaded
// as a TAP file and sets g.tap. Same results.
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
inline const uint8_t* TapBytes(const WaveStream& g) {
  return g.spans.empty() ? g.raw.data() : g.spans.front().data;
}

// GetWave for VOC input.
int32_t GetVocWave(Grab& g);

// VOC: makes EdgeList(g.edge)[g.edge.at] the end of the wave from g.cur and lists at least `more`
// (at most 64) wave ends from there, scanning on as needed. False, the window left usable,
// when the threshold is no sample value or the stream ends before `more` more waves end.
bool ScanVocWaveEnds(Grab& g, int32_t more);
inline bool ListVocWaveEnds(Grab& g, int32_t more) {
  const EdgeWindow& e = g.edge;
  if (g.cur == e.from && e.n - e.at >= more && g.Treshold == e.treshold) return true;
  return ScanVocWaveEnds(g, more);
}

// VOC: the wave of `count` samples (0 or more): trunc(count / g.cycle + 0.5).
int32_t CountWaveSlow(WaveStream& g, int32_t count);
inline int32_t CountWave(WaveStream& g, int32_t count) {
  if (count < static_cast<int32_t>(g.count_waves.size()) && g.count_waves_cycle == g.cycle)
    return g.count_waves[count];
  return CountWaveSlow(g, count);
}

// VOC: the smallest sample count whose wave is above `wave`, so that a count below
// g.count_waves.size() has a wave above `wave` exactly when it is at least this one (the
// table's size when none is). Builds the table for g.cycle; -1 when the waves of the table
// do not grow with the count (a cycle that is no number).
int32_t FirstCountAbove(WaveStream& g, int32_t wave);

// The next `n` (1 to 8) waves of VOC input when all of them end before the end of the stream:
// their lengths in w[0, n), the stream left as it is, and true; false otherwise (then read the
// waves with GetWave). Nothing may move the stream between this and a TakeVocWaves.
inline bool PeekVocWaves(Grab& g, int32_t n, int32_t* w) {
  if (!ListVocWaveEnds(g, n)) return false;
  const int32_t* list = EdgeList(g.edge) + g.edge.at;
  int32_t from = g.cur;
  for (int32_t i = 0; i < n; ++i) {
    w[i] = CountWave(g, list[i] - from);
    from = list[i];
  }
  return true;
}

// Moves past the first k (1 to n) waves of the latest PeekVocWaves or ListVocWaveEnds, as k
// GetWave calls would.
inline void TakeVocWaves(Grab& g, int32_t k) {
  EdgeWindow& e = g.edge;
  g.last = k >= 2 ? EdgeList(e)[e.at + k - 2] : g.cur;
  g.cur = EdgeList(e)[e.at + k - 1];
  e.at += k;
  e.from = g.cur;
}

// The next wave length in T-states (0 or more). Advances g.cur, sets g.last to where the wave
// began and clears g.dataleft at the end of the stream.
inline int32_t GetWave(Grab& g) {
  if (!g.tap) {
    // The stream stands where the edge list was last read: the wave ends at the next edge.
    EdgeWindow& e = g.edge;
    if (g.cur == e.from && e.at < e.n && g.Treshold == e.treshold) {
      g.last = g.cur;
      g.cur = EdgeList(e)[e.at++];
      e.from = g.cur;
      return CountWave(g, g.cur - g.last);
    }
    return GetVocWave(g);
  }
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
