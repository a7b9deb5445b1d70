// The threshold test of 64 samples at once, for the scans that look for the edges of a sampled
// signal (rlmgrab's wave list, pulsein's pulse scan): one bit per sample.
#pragma once

#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Bit i set when sample i of the 64 at `p` is above `treshold` (any value: below 0 every
// sample is above it, from 255 on none). `p` must hold 64 samples.
inline uint64_t HighSampleMask64(const uint8_t* p, int32_t treshold) {
  uint64_t high = 0;
#ifdef __SSE2__
  if (treshold < 0) return ~uint64_t{0};
  if (treshold >= 255) return 0;
  // A sample is at or below the threshold when subtracting the threshold, stopping at 0,
  // leaves 0.
  const __m128i limit = _mm_set1_epi8(static_cast<char>(treshold));
  const __m128i zero = _mm_setzero_si128();
  const auto low16 = [&](int i) -> uint64_t {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(v, limit), zero)));
  };
  high = ~(low16(0) | low16(1) << 16 | low16(2) << 32 | low16(3) << 48);
#else
  for (int i = 0; i < 64; ++i) high |= static_cast<uint64_t>(p[i] > treshold) << i;
#endif
  return high;
}
