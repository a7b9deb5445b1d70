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

// Bit i set when p[i] lies in [lo, hi], for the 64 bytes at p (all must be readable). lo must
// be at most hi: the vector form reports bytes of an empty range as in it.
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

// The classes of the 64 pulse bytes at p (all must be readable): bit i of `zeros` set when
// p[i] is 0, of `above1` when p[i] is above cut1, of `above2` when p[i] is above cut2. cut2
// is the rarer class (a gap): its mask and the zeros' are worked out only when there are any.
struct TapClasses {
  uint64_t zeros, above1, above2;
};
[[gnu::always_inline]] inline TapClasses TapClasses64(const uint8_t* p, uint8_t cut1, uint8_t cut2) {
  TapClasses m{0, 0, 0};
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i c1 = _mm_set1_epi8(static_cast<char>(cut1)), c2 = _mm_set1_epi8(static_cast<char>(cut2));
  const auto mask = [](__m128i x) { return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(x))); };
  __m128i v[4];
  for (int i = 0; i < 4; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
  // At most a cut: the minimum of the byte and the cut is the byte itself.
  const auto at_most = [&](__m128i x, __m128i c) { return _mm_cmpeq_epi8(_mm_min_epu8(x, c), x); };
  m.above1 = ~(mask(at_most(v[0], c1)) | mask(at_most(v[1], c1)) << 16 | mask(at_most(v[2], c1)) << 32 |
               mask(at_most(v[3], c1)) << 48);
  const __m128i most = _mm_max_epu8(_mm_max_epu8(v[0], v[1]), _mm_max_epu8(v[2], v[3]));
  if (mask(at_most(most, c2)) != 0xFFFF) {
    m.above2 = ~(mask(at_most(v[0], c2)) | mask(at_most(v[1], c2)) << 16 | mask(at_most(v[2], c2)) << 32 |
                 mask(at_most(v[3], c2)) << 48);
  }
  const __m128i least = _mm_min_epu8(_mm_min_epu8(v[0], v[1]), _mm_min_epu8(v[2], v[3]));
  if (mask(_mm_cmpeq_epi8(least, zero)) != 0) {
    m.zeros = mask(_mm_cmpeq_epi8(v[0], zero)) | mask(_mm_cmpeq_epi8(v[1], zero)) << 16 |
              mask(_mm_cmpeq_epi8(v[2], zero)) << 32 | mask(_mm_cmpeq_epi8(v[3], zero)) << 48;
  }
#else
  for (int i = 0; i < 64; ++i) {
    m.zeros |= static_cast<uint64_t>(p[i] == 0) << i;
    m.above1 |= static_cast<uint64_t>(p[i] > cut1) << i;
    m.above2 |= static_cast<uint64_t>(p[i] > cut2) << i;
  }
#endif
  return m;
}

// The number of pulse bytes from p, at most n, before the first one outside [lo, hi] (lo at
// most hi).
inline int32_t TapRunInRange(const uint8_t* p, int32_t n, uint8_t lo, uint8_t hi) {
  int32_t i = 0;
  for (; n - i >= 64; i += 64) {
    const uint64_t out = ~TapRangeMask64(p + i, lo, hi);
    if (out != 0) return i + __builtin_ctzll(out);
  }
  while (i < n && p[i] >= lo && p[i] <= hi) ++i;
  return i;
}

// The sum of the waves of the n pulse bytes from p: kTapWave[v] for a pulse byte v from 1 to
// 255, zero_wave for a pulse byte 0.
inline int64_t TapWaveSum(const uint8_t* p, int32_t n, int32_t zero_wave) {
  int64_t sum = 0;
  int32_t i = 0;
#ifdef __SSE2__
  // 28 * (sum of the bytes) + sum of (v * 27473 >> 16), each part summed as bytes.
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
  const __m128i k = _mm_set1_epi16(27473);
  __m128i bytes = zero, fractions = zero, zeros = zero;  // 64-bit lane sums
  for (; n - i >= 16; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    bytes = _mm_add_epi64(bytes, _mm_sad_epu8(v, zero));
    const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(v, zero), k);
    const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(v, zero), k);
    fractions = _mm_add_epi64(fractions, _mm_sad_epu8(_mm_packus_epi16(lo, hi), zero));
    zeros = _mm_add_epi64(zeros, _mm_sad_epu8(_mm_and_si128(_mm_cmpeq_epi8(v, zero), one), zero));
  }
  uint64_t b[2], f[2], z[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(b), bytes);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(f), fractions);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(z), zeros);
  sum = 28 * static_cast<int64_t>(b[0] + b[1]) + static_cast<int64_t>(f[0] + f[1]) +
        static_cast<int64_t>(z[0] + z[1]) * zero_wave;
#endif
  for (; i < n; ++i) sum += p[i] != 0 ? kTapWave[p[i]] : zero_wave;
  return sum;
}

}  // namespace rlmgrab
