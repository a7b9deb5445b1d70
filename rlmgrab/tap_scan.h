// Classifying C64 TAP pulse bytes many at a time, for the loaders' fast paths over a TAP
// input: range and threshold masks over 64 pulse bytes, runs in a range and wave sums.
#pragma once

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstdint>

#include "rlmgrab/wave_stream.h"

namespace rlmgrab {

// The waves of the pulse bytes 1 to 255 grow strictly with the byte, so comparing two nonzero
// pulse bytes compares their waves, and a wave limit is a pulse byte limit.
constexpr bool TapWavesGrow() {
  for (int v = 2; v < 256; ++v)
    if (kTapWave[v] <= kTapWave[v - 1]) return false;
  return true;
}
static_assert(TapWavesGrow());

// kTapWave[v] for v 0 to 255 as 28 * v + (v * 27473 >> 16) (the 0.4192 * v part of
// v * 28.4192, whose fraction is never close to an integer), so that many can be added at once.
constexpr bool TapWaveFormulaHolds() {
  for (int v = 1; v < 256; ++v)
    if (kTapWave[v] != 28 * v + (v * 27473 >> 16)) return false;
  return true;
}
static_assert(TapWaveFormulaHolds());

#ifdef __SSE2__
// Lane i is 0xFF when lane i of v (as an unsigned byte) lies in [lo, hi].
inline __m128i TapInRange16(__m128i v, __m128i lo, __m128i hi) {
  return _mm_cmpeq_epi8(_mm_max_epu8(_mm_min_epu8(v, hi), lo), v);
}
#endif

// Bit i set when p[i] lies in [lo, hi], for the 64 bytes at p (all must be readable).
inline uint64_t TapRangeMask64(const uint8_t* p, uint8_t lo, uint8_t hi) {
#ifdef __SSE2__
  const __m128i l = _mm_set1_epi8(static_cast<char>(lo)), h = _mm_set1_epi8(static_cast<char>(hi));
  const auto in16 = [&](int i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(TapInRange16(v, l, h))));
  };
  return in16(0) | in16(1) << 16 | in16(2) << 32 | in16(3) << 48;
#else
  uint64_t m = 0;
  for (int i = 0; i < 64; ++i) m |= static_cast<uint64_t>(p[i] >= lo && p[i] <= hi) << i;
  return m;
#endif
}

// For the 64 bytes at p (all must be readable): bit i of *in set when p[i] lies in [lo, hi],
// bit i of *above set when p[i] is above cut.
inline void TapMasks64(const uint8_t* p, uint8_t lo, uint8_t hi, uint8_t cut, uint64_t* in,
                       uint64_t* above) {
#ifdef __SSE2__
  const __m128i l = _mm_set1_epi8(static_cast<char>(lo)), h = _mm_set1_epi8(static_cast<char>(hi));
  const __m128i c = _mm_set1_epi8(static_cast<char>(cut));
  uint64_t m = 0, a = 0;
  const auto masks16 = [&](int i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(TapInRange16(v, l, h)))) << (16 * i);
    // At most cut: the minimum of the two is the byte itself.
    a |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, c), v))))
         << (16 * i);
  };
  masks16(0);
  masks16(1);
  masks16(2);
  masks16(3);
  *in = m;
  *above = ~a;
#else
  uint64_t m = 0, a = 0;
  for (int i = 0; i < 64; ++i) {
    m |= static_cast<uint64_t>(p[i] >= lo && p[i] <= hi) << i;
    a |= static_cast<uint64_t>(p[i] > cut) << i;
  }
  *in = m;
  *above = a;
#endif
}

// The number of pulse bytes from p, at most n, before the first one outside [lo, hi].
inline int32_t TapRunInRange(const uint8_t* p, int32_t n, uint8_t lo, uint8_t hi) {
  int32_t i = 0;
  for (; n - i >= 64; i += 64) {
    const uint64_t out = ~TapRangeMask64(p + i, lo, hi);
    if (out != 0) return i + __builtin_ctzll(out);
  }
  while (i < n && p[i] >= lo && p[i] <= hi) ++i;
  return i;
}

// The sum of the waves kTapWave[p[i]] of the n pulse bytes from p, none of which may be 0.
inline int64_t TapWaveSum(const uint8_t* p, int32_t n) {
  int64_t sum = 0;
  int32_t i = 0;
#ifdef __SSE2__
  // 28 * (sum of the bytes) + sum of (v * 27473 >> 16), each part summed as bytes.
  const __m128i zero = _mm_setzero_si128();
  const __m128i k = _mm_set1_epi16(27473);
  __m128i bytes = zero, fractions = zero;  // 64-bit lane sums
  for (; n - i >= 16; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    bytes = _mm_add_epi64(bytes, _mm_sad_epu8(v, zero));
    const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(v, zero), k);
    const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(v, zero), k);
    fractions = _mm_add_epi64(fractions, _mm_sad_epu8(_mm_packus_epi16(lo, hi), zero));
  }
  uint64_t b[2], f[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(b), bytes);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(f), fractions);
  sum = 28 * static_cast<int64_t>(b[0] + b[1]) + static_cast<int64_t>(f[0] + f[1]);
#endif
  for (; i < n; ++i) sum += kTapWave[p[i]];
  return sum;
}

}  // namespace rlmgrab
