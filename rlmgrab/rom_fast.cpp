#include "rlmgrab/rom_fast.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "rlmgrab/rom_loader.h"
#include "rlmgrab/tap_scan.h"
#include "rlmgrab/voc_rom_bytes.h"
#include "rlmgrab/wave_stream.h"

namespace rlmgrab {

namespace {

// Works out g.tap_tone_lo/hi around the nonzero pulse byte v for the tone limit mid: pulse
// bytes whose waves are all below mid and similar to each other, so that each continues the
// tone after any other. Diff grows as the ratio of the shorter to the longer wave falls, so
// the range holds when its two ends are similar. lo is 0 when no range holds v.
void SetTapTone(Grab& g, int32_t mid, uint8_t v) {
  g.tap_tone_mid = mid;
  g.tap_tone_for = v;
  g.tap_tone_lo = 0;
  if (v == 0 || kTapWave[v] >= mid) return;
  int lo = v, hi = v;
  // Widen towards ever longer and ever shorter waves while the ends stay similar.
  while (hi < 255 && kTapWave[hi + 1] < mid && SimilarWaves(kTapWave[lo], kTapWave[hi + 1])) ++hi;
  while (lo > 1 && SimilarWaves(kTapWave[lo - 1], kTapWave[hi])) --lo;
  // Share the room between both sides: a real tone wavers both ways around its first wave.
  while (hi > v && lo > 1 && v - lo < hi - v && SimilarWaves(kTapWave[lo - 1], kTapWave[hi - 1])) {
    --lo;
    --hi;
  }
  g.tap_tone_lo = static_cast<uint8_t>(lo);
  g.tap_tone_hi = static_cast<uint8_t>(hi);
}

// Consumes the tone waves that follow at g.cur as the tone loop of GetContinousPilot would:
// every pulse byte in the tone's range while data is left, counting them in g.pilot and
// g.total, g.wav the latest of them. The loop goes on from the first pulse byte out of it.
void TapToneRun(Grab& g, int32_t mid) {
  if (g.cur < 1 || g.cur >= g.rawlen) return;
  const uint8_t* const base = TapBytes(g);
  const uint8_t v = base[g.cur - 1];
  // The latest wave must be that pulse byte's, one that can be in a tone, and in the range.
  if (v == 0 || g.wav != kTapWave[v] || kTapWave[v] >= mid) return;
  if (g.tap_tone_mid != mid || g.tap_tone_lo == 0 || v < g.tap_tone_lo || v > g.tap_tone_hi) {
    if (g.tap_tone_mid != mid || g.tap_tone_for != v) SetTapTone(g, mid, v);
    if (g.tap_tone_lo == 0) return;
  }
  const int32_t n = TapRunInRange(base + g.cur, g.rawlen - g.cur, g.tap_tone_lo, g.tap_tone_hi);
  if (n == 0) return;
  g.total += static_cast<double>(TapWaveSum(base + g.cur, n, 0));
  g.pilot += n;
  g.cur += n;
  g.last = g.cur - 1;
  g.wav = kTapWave[base[g.cur - 1]];
}

// Bit i (i < 8) set when pulse byte 2i + 1 at p is below pulse byte 2i: the bits of the ROM
// byte whose 20 pulse bytes are at p. Bit 8 set when one of the 20 is 0 (its wave depends on
// /zero, so the pulse bytes do not order the waves).
inline uint32_t TapRomBits(const uint8_t* p) {
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
  const unsigned zeros =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(a, c), zero)));
  // Lane i: p[i] at most p[i + 1] (no bit); the even lanes packed to one byte each.
  const __m128i none = _mm_cmpeq_epi8(_mm_subs_epu8(a, b), zero);
  const __m128i even = _mm_and_si128(none, _mm_set1_epi16(0x00FF));
  const uint32_t bits = ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packus_epi16(even, even))) & 0xFF;
  return bits | (zeros != 0 ? 0x100u : 0);
#else
  uint32_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint32_t>(p[2 * i + 1] < p[2 * i]) << i;
  for (int i = 0; i < 20; ++i)
    if (p[i] == 0) bits |= 0x100;
  return bits;
#endif
}

// The largest pulse byte whose wave is below 1512, the end marker's limit.
constexpr uint8_t TapEndMarkerCut() {
  int v = 1;
  while (v < 255 && kTapWave[v + 1] < 1512) ++v;
  return static_cast<uint8_t>(v);
}

// Decodes the ROM bytes that follow at g.cur while their 20 pulse bytes are in the stream and
// none of them is 0, up to and including a byte whose end marker says it is the last (*end 1).
// Returns the number of bytes decoded (0: the next byte needs the wave-by-wave path).
// Kept a function of its own: inlined into FastRomBytes its loop runs slower.
[[gnu::noinline]] int32_t TapRomBytes(Grab& g, int* end) {
  constexpr uint8_t kEndCut = TapEndMarkerCut();
  const uint8_t* const base = TapBytes(g);
  const int32_t limit = g.rawlen - 20;
  int32_t cur = g.cur;
  int32_t pos = g.pos;
  int32_t checksum = g.bytechecksum;
  int32_t n = 0;
  int last_end = 0;
  uint8_t* const data = g.data.data();
  while (cur <= limit) {
    const uint8_t* p = base + cur;
    const uint32_t bits = TapRomBits(p);
    if (bits & 0x100) break;
    // Check bit against the parity (1 for an even number of 1 bits).
    const int parity = 1 ^ __builtin_parity(bits);
    if ((p[17] < p[16] ? 1 : 0) != parity) checksum = 0;
    if (pos < kDataSize) {
      data[pos++] = static_cast<uint8_t>(bits);
    } else {
      g.data_cut = 1;
    }
    cur += 20;
    ++n;
    if (p[19] <= kEndCut) {
      last_end = 1;
      break;
    }
  }
  if (n > 0) {
    const uint8_t* p = base + cur - 20;
    g.lwav = kTapWave[p[18]];
    g.wav = kTapWave[p[19]];
    g.cur = cur;
    g.last = cur - 1;
    g.pos = pos;
    g.bytechecksum = checksum;
    *end = last_end;
  }
  return n;
}

// One ROM byte's twenty waves (8 bits, check bit, marker) straight from the pulse bytes, when
// twenty are left: the stream cannot end inside them.
void TapRomByte(Grab& g, int* end) {
  const uint8_t* p = TapBytes(g) + g.cur;
  int32_t w[20];
  for (int i = 0; i < 20; ++i) w[i] = p[i] != 0 ? kTapWave[p[i]] : TapZeroWave(g);
  int parity = 1;
  unsigned byte = 0;
  for (int i = 0; i < 8; ++i) {
    const unsigned bit = w[2 * i + 1] < w[2 * i] ? 1 : 0;
    byte = (byte >> 1) | (bit << 7);
    parity ^= static_cast<int>(bit);
  }
  if ((w[17] < w[16] ? 1 : 0) != parity) g.bytechecksum = 0;
  g.lwav = w[18];
  g.wav = w[19];
  *end = w[19] < 1512 ? 1 : 0;
  g.cur += 20;
  g.last = g.cur - 1;
  StoreByte(g, static_cast<uint8_t>(byte));
}

}  // namespace

void FastToneRun(Grab& g, int32_t mid) {
  if (g.tap) TapToneRun(g, mid);
}

bool FastRomBytes(Grab& g, int* end) {
  if (!g.dataleft) return false;
  if (!g.tap) return VocRomBytes(g, end) != 0;
  if (g.rawlen - g.cur < 20) return false;
  if (TapRomBytes(g, end) == 0) TapRomByte(g, end);
  return true;
}

}  // namespace rlmgrab
