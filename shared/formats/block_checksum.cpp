#include "shared/formats/block_checksum.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "shared/run/console_text.h"

std::string GetCheckSum(const uint8_t* data, int len) {
  // Many bytes at a time, folded into one at the end (the XOR of the bytes in any grouping).
  uint64_t wide = 0;
  int i = 0;
#ifdef __SSE2__
  __m128i acc0 = _mm_setzero_si128(), acc1 = _mm_setzero_si128();
  for (; i + 32 <= len - 1; i += 32) {
    acc0 = _mm_xor_si128(acc0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)));
    acc1 = _mm_xor_si128(acc1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16)));
  }
  alignas(16) uint64_t lanes[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_xor_si128(acc0, acc1));
  wide = lanes[0] ^ lanes[1];
#endif
  for (; i + 8 <= len - 1; i += 8) {
    uint64_t w;
    std::memcpy(&w, data + i, sizeof w);
    wide ^= w;
  }
  wide ^= wide >> 32;
  wide ^= wide >> 16;
  wide ^= wide >> 8;
  uint8_t x = static_cast<uint8_t>(wide);
  for (; i < len - 1; ++i) x ^= data[i];
  if (x == data[len - 1]) return "OK";
  return Format("Wrong, should be %3d ($%02X)", x, x);
}
