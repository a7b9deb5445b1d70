#include "rlmgrab/wave_stream.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "shared/helpers.h"
#include "shared/tap_file.h"
#include "shared/sampling.h"

namespace rlmgrab {

namespace {
// A length in T-states as a wave, truncated; never negative and never beyond 32 bits (a
// negative /zero value, or a sampling rate of a few Hz).
int32_t ToWave(double t) {
  if (!(t > 0)) return 0;
  if (t >= INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(t);
}

// The wave of every TAP byte value 1 to 255 in T-states, worked out once: the decoders ask for
// one per pulse byte.
struct TapWaveTable {
  int32_t wave[256];
  TapWaveTable() {
    wave[0] = 0;
    for (int v = 1; v < 256; ++v) wave[v] = ToWave(static_cast<double>(v) * 8 * 3.5524);
  }
};
const TapWaveTable kTapWaves;

}  // namespace

int32_t GetFileType(const std::string& str) {
  size_t name_start = str.rfind('/');
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  size_t dot = str.rfind('.');
  if (dot == std::string::npos || dot < name_start || dot + 1 >= str.size()) return 0;
  return str[dot + 1] == 'T' || str[dot + 1] == 't' ? 1 : 0;
}

int LoadTAP(Grab& g, const std::string& filename) {
  const int result = ::LoadTAP(filename, g.raw);
  if (result != 0) return result;
  // The stream counts its positions in 32 bits.
  if (g.raw.size() > static_cast<size_t>(INT32_MAX)) return 2;
  g.rawlen = static_cast<int32_t>(g.raw.size());
  std::printf("\nLoading File (%d bytes) ...\n", static_cast<int>(g.rawlen));
  return 0;
}

int LoadFile(Grab& g, const std::string& filename) {
  if (g.tap) return LoadTAP(g, filename);
  VocState voc;
  int result = LoadSampling(filename, g.input, voc);
  g.raw = std::move(voc.raw);
  g.rawlen = voc.rawlen;
  g.rate = voc.rate;
  return result;
}

int32_t GetWave(Grab& g) {
  g.last = g.cur;
  if (g.tap) {
    if (g.cur >= g.rawlen) {
      g.dataleft = 0;
      return 0;
    }
    const int32_t v = g.raw[g.cur++];
    if (v == 0) return ToWave(static_cast<double>(g.zero) * 8 * 3.5524);
    return kTapWaves.wave[v];
  }
  const uint8_t* raw = g.raw.data();
  int32_t cur = SkipSamples(raw, g.cur, g.rawlen, g.Treshold, false);
  cur = SkipSamples(raw, cur, g.rawlen, g.Treshold, true);
  g.cur = cur;
  if (cur >= g.rawlen) g.dataleft = 0;
  return ToWave((cur - g.last) / g.cycle + 0.5);
}

int32_t Diff(int32_t a, int32_t b) {
  if (a == 0 && b == 0) return 0;
  double big = a > b ? a : b;
  double small = a > b ? b : a;
  return std::abs(static_cast<int32_t>(std::trunc(100.0 * (small - big) / big + 0.5)));
}

}  // namespace rlmgrab
