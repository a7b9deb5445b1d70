#include "rlmgrab/wave_stream.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "shared/helpers.h"
#include "shared/tap_file.h"
#include "shared/sampling.h"
#include "shared/sound_file.h"
#include "shared/voc_reader.h"

namespace rlmgrab {

namespace {
// A length in T-states as a wave, truncated; never negative and never beyond 32 bits (a
// negative /zero value, or a sampling rate of a few Hz).
int32_t ToWave(double t) {
  if (!(t > 0)) return 0;
  if (t >= INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(t);
}

// Sample counts below this have their wave looked up rather than divided out.
constexpr int32_t kCountWaves = 4096;

// The first index from `cur` whose sample is not on the given side of the threshold (see
// SkipSamples), across the spans of a mapped input.
// The index of the span that holds stream index `cur` (below rawlen); remembered in span_at.
inline size_t FindSpan(Grab& g, int32_t cur) {
  size_t i = g.span_at;
  if (i >= g.spans.size() || cur < g.spans[i].start || cur >= g.spans[i].end) {
    // The last span that starts at or before cur.
    size_t lo = 0, hi = g.spans.size();
    while (hi - lo > 1) {
      const size_t mid = lo + (hi - lo) / 2;
      if (g.spans[mid].start <= cur) lo = mid;
      else hi = mid;
    }
    i = lo;
    g.span_at = i;
  }
  return i;
}

int32_t Skip(Grab& g, int32_t cur, bool high) {
  if (g.spans.empty()) return SkipSamples(g.raw.data(), cur, g.rawlen, g.Treshold, high);
  if (cur >= g.rawlen) return cur;
  size_t i = FindSpan(g, cur);
  for (;;) {
    const RawSpan& s = g.spans[i];
    const int32_t r = s.start + SkipSamples(s.data, cur - s.start, s.end - s.start, g.Treshold, high);
    if (r < s.end || i + 1 == g.spans.size()) {
      g.span_at = i;
      return r;
    }
    cur = r;
    ++i;
  }
}

// Bit i set when sample i of the 64 at `p` is above `treshold` (0 to 255).
inline uint64_t HighMask64(const uint8_t* p, int32_t treshold) {
  uint64_t high = 0;
#ifdef __SSE2__
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i limit = _mm_set1_epi8(static_cast<char>(treshold ^ 0x80));
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), flip);
    high |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, limit))))
            << (16 * i);
  }
#else
  for (int i = 0; i < 64; ++i) high |= static_cast<uint64_t>(p[i] > treshold) << i;
#endif
  return high;
}

// The wave of `count` samples: trunc(count / cycle + 0.5).
inline int32_t CountWave(Grab& g, int32_t count) {
  if (count >= kCountWaves) return ToWave(count / g.cycle + 0.5);
  if (g.count_waves.empty() || !(g.count_waves_cycle == g.cycle)) {
    g.count_waves.resize(kCountWaves);
    for (int32_t n = 0; n < kCountWaves; ++n) g.count_waves[n] = ToWave(n / g.cycle + 0.5);
    g.count_waves_cycle = g.cycle;
  }
  return g.count_waves[count];
}

}  // namespace

int32_t TapZeroWave(const Grab& g) { return ToWave(static_cast<double>(g.zero) * 8 * 3.5524); }

int32_t GetFileType(const std::string& str) {
  size_t name_start = str.rfind('/');
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  size_t dot = str.rfind('.');
  if (dot == std::string::npos || dot < name_start || dot + 1 >= str.size()) return 0;
  return str[dot + 1] == 'T' || str[dot + 1] == 't' ? 1 : 0;
}

namespace {
// The mapped TAP file's pulse bytes as the stream; false (nothing kept) when it is no C64 TAP
// file, which the reading path then reports.
bool UseMappedTap(Grab& g) {
  const uint8_t* file = g.map.data();
  const size_t size = g.map.size();
  if (size < static_cast<size_t>(kTapHeaderLen) || std::memcmp(file, "C64-TAPE-RAW", 12) != 0 ||
      size - kTapHeaderLen > static_cast<size_t>(INT32_MAX)) {
    g.map.Reset();
    return false;
  }
  g.rawlen = static_cast<int32_t>(size - kTapHeaderLen);
  if (g.rawlen > 0) g.spans.push_back({0, g.rawlen, file + kTapHeaderLen});
  return true;
}
}  // namespace

int LoadTAP(Grab& g, const std::string& filename) {
  g.spans.clear();
  g.span_at = 0;
  if (g.map.Map(filename) && UseMappedTap(g)) {
    g.raw.clear();
    std::printf("\nLoading File (%d bytes) ...\n", static_cast<int>(g.rawlen));
    return 0;
  }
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
  g.spans.clear();
  g.span_at = 0;
  g.scan_base = -1;
  // A VOC file read as it is (one channel, not inverted) is used where it lies.
  if (!g.input.upside_down && (g.input.chan == 0 || g.input.chan == 1) && !IsSoundFile(filename) &&
      g.map.Map(filename)) {
    std::vector<VocSpan> spans;
    const int result = MapVOC(filename, g.map.size(), voc, spans);
    if (result != -1) {
      int32_t at = 0;
      for (const VocSpan& s : spans) {
        const int32_t n = static_cast<int32_t>(s.length);
        g.spans.push_back({at, at + n, g.map.data() + s.offset});
        at += n;
      }
      g.raw.clear();
      g.rawlen = voc.rawlen;
      g.rate = voc.rate;
      return result;
    }
    g.map.Reset();
  }
  int result = LoadSampling(filename, g.input, voc);
  g.raw = std::move(voc.raw);
  g.rawlen = voc.rawlen;
  g.rate = voc.rate;
  return result;
}

namespace {

// The wave from g.cur (below rawlen) found in the high-sample bits of the 64 samples from
// g.scan_base, when it both starts and ends in them: its sample count, else -1.
inline int32_t WaveInScanMask(const Grab& g) {
  const int32_t off = g.cur - g.scan_base;
  if (g.scan_base < 0 || off < 0 || off >= 64) return -1;
  const uint64_t m = g.scan_mask >> off;
  if (m == 0) return -1;
  const uint64_t valid = off == 0 ? ~uint64_t{0} : (uint64_t{1} << (64 - off)) - 1;
  const uint64_t low_after = ~m & valid & (~uint64_t{0} << __builtin_ctzll(m));
  if (low_after == 0) return -1;
  return __builtin_ctzll(low_after);
}

}  // namespace

int32_t GetVocWave(Grab& g) {
  g.last = g.cur;
#ifdef __SSE2__
  if (!g.spans.empty() && g.Treshold >= 0 && g.Treshold <= 255 && g.cur < g.rawlen) {
    // A mapped input does not change: the bits of 64 samples serve the waves in them.
    if (g.scan_treshold != g.Treshold) {
      g.scan_base = -1;
      g.scan_treshold = g.Treshold;
    }
    int32_t n = WaveInScanMask(g);
    if (n < 0 && g.scan_base != g.cur) {
      const RawSpan& s = g.spans[FindSpan(g, g.cur)];
      if (s.end - g.cur >= 64) {
        g.scan_mask = HighMask64(s.data + (g.cur - s.start), g.Treshold);
        g.scan_base = g.cur;
        n = WaveInScanMask(g);
      }
    }
    if (n >= 0) {
      // The wave ends at a low sample inside the span: data is left.
      g.cur += n;
      return CountWave(g, n);
    }
  }

  // A wave of fewer than 64 samples that lies inside one stretch of samples: both runs found
  // in one mask of the 64 samples from cur (bit i set: sample cur + i is high).
  if (g.Treshold >= 0 && g.Treshold <= 255 && g.cur < g.rawlen) {
    const uint8_t* d = g.raw.data();
    int32_t base = 0, end = g.rawlen;
    if (!g.spans.empty()) {
      const RawSpan& s = g.spans[FindSpan(g, g.cur)];
      d = s.data;
      base = s.start;
      end = s.end;
    }
    if (end - g.cur >= 64) {
      const uint8_t* p = d + (g.cur - base);
      const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
      const __m128i limit = _mm_set1_epi8(static_cast<char>(g.Treshold ^ 0x80));
      const auto high16 = [&](int i) {
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), flip);
        return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, limit))));
      };
      // Most waves are shorter than 32 samples: the upper half only when needed.
      uint64_t high = high16(0) | high16(1) << 16;
      if (high == 0 || (~high & (~uint64_t{0} << __builtin_ctzll(high)) & 0xFFFFFFFFu) == 0)
        high |= high16(2) << 32 | high16(3) << 48;
      if (high != 0) {
        const uint64_t low_after = ~high & (~uint64_t{0} << __builtin_ctzll(high));
        if (low_after != 0) {
          // The wave ends at a low sample before end: data is left.
          g.cur += __builtin_ctzll(low_after);
          return CountWave(g, g.cur - g.last);
        }
      }
    }
  }
#endif
  int32_t cur = Skip(g, g.cur, false);
  cur = Skip(g, cur, true);
  g.cur = cur;
  if (cur >= g.rawlen) g.dataleft = 0;
  return CountWave(g, cur - g.last);
}

int32_t Diff(int32_t a, int32_t b) {
  if (a == 0 && b == 0) return 0;
  double big = a > b ? a : b;
  double small = a > b ? b : a;
  return std::abs(static_cast<int32_t>(std::trunc(100.0 * (small - big) / big + 0.5)));
}

}  // namespace rlmgrab
