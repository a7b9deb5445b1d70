#include "rlmgrab/turbo_fast.h"

#include <array>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "rlmgrab/slide_fast.h"
#include "rlmgrab/tap_scan.h"
#include "rlmgrab/wave_stream.h"

namespace rlmgrab {

namespace {

// The eight bits of a byte from TAP pulse bytes when at least eight are left and data is left
// (so the stream cannot end inside the byte): the waves straight from the pulse bytes.
uint8_t TapByteOneByOne(Grab& g, int32_t bit1, int32_t* len, int32_t endian, int32_t lookover) {
  const uint8_t* p = TapBytes(g) + g.cur;
  const int32_t treshold = g.bittresh, gap = 2 * bit1;
  const uint32_t one = endian ? 1 : 0x80;
  int32_t overflow = g.overflow;
  uint32_t sum = 0, byte = 0;
  const int32_t zero_wave = TapZeroWave(g);
  int32_t k = 0;
  for (int i = 0; i < 8; ++i) {
    byte = endian ? byte << 1 : byte >> 1;
    if (overflow && lookover) continue;
    const uint8_t v = p[k++];
    const int32_t w = v != 0 ? kTapWave[v] : zero_wave;
    sum += static_cast<uint32_t>(w);
    overflow |= w > gap ? 1 : 0;
    byte += w > treshold ? one : 0;
  }
  g.overflow = overflow;
  if (k > 0) {
    g.cur += k;
    g.last = g.cur - 1;
  }
  *len = static_cast<int32_t>(sum);
  return static_cast<uint8_t>(byte);
}

// The number of pulse bytes 1 to 255 whose wave is at most `limit`: a byte v > that count has
// a wave above the limit (the waves grow with v).
uint8_t TapCut(int32_t limit) {
  int n = 0;
  while (n < 255 && kTapWave[n + 1] <= limit) ++n;
  return static_cast<uint8_t>(n);
}

// The byte with its bits in the opposite order.
constexpr std::array<uint8_t, 256> MakeReversed() {
  std::array<uint8_t, 256> r{};
  for (int v = 0; v < 256; ++v) {
    int x = 0;
    for (int b = 0; b < 8; ++b) x |= ((v >> b) & 1) << (7 - b);
    r[v] = static_cast<uint8_t>(x);
  }
  return r;
}
constexpr std::array<uint8_t, 256> kReversed = MakeReversed();

// Works out g.tap_bit_cut and g.tap_gap_cut for g.bittresh and the gap of 2 * bit1, unless
// they are already for them.
void SetTapCuts(Grab& g, int32_t bit1) {
  if (g.tap_bit_for != g.bittresh || !g.tap_cuts_set) {
    g.tap_bit_cut = TapCut(g.bittresh);
    g.tap_bit_for = g.bittresh;
  }
  if (g.tap_gap_for != 2 * bit1 || !g.tap_cuts_set) {
    g.tap_gap_cut = TapCut(2 * bit1);
    g.tap_gap_for = 2 * bit1;
  }
  g.tap_cuts_set = true;
}

// How a loader's waves fall over TAP pulse bytes: the cuts for the pulse bytes 1 to 255, and
// the wave of a pulse byte 0 (g.zero units) with its classes.
struct TapWaveClasses {
  uint8_t bit_cut = 0, gap_cut = 0;
  bool zero_bit = false, zero_gap = false;
  int32_t zero_wave = 0;
};

TapWaveClasses GetTapWaveClasses(Grab& g, int32_t bit1) {
  SetTapCuts(g, bit1);
  TapWaveClasses c;
  c.bit_cut = g.tap_bit_cut;
  c.gap_cut = g.tap_gap_cut;
  c.zero_wave = TapZeroWave(g);
  c.zero_bit = c.zero_wave > g.bittresh;
  c.zero_gap = c.zero_wave > 2 * bit1;
  return c;
}

// The waves of the 64 pulse bytes at p, one bit each: bits (above g.bittresh), gaps (above
// 2 * bit1) and zeros (pulse byte 0).
struct TapWaveMasks {
  uint64_t bits, gaps, zeros;
};
[[gnu::always_inline]] inline TapWaveMasks GetTapWaveMasks(const uint8_t* p, const TapWaveClasses& c) {
  const TapClasses m = TapClasses64(p, c.bit_cut, c.gap_cut);
  return {m.above1 | (c.zero_bit ? m.zeros : 0), m.above2 | (c.zero_gap ? m.zeros : 0), m.zeros};
}

// The longest wave a pulse byte can have.
inline int64_t LongestTapWave(const TapWaveClasses& c) {
  return c.zero_wave > kTapWave[255] ? c.zero_wave : kTapWave[255];
}

// True when adding n waves of at most `most` T-states to g.pause one by one gives the same as
// adding their sum at once: g.pause is a whole number and every partial sum stays a whole
// number below 2^53.
bool PauseAddsExactly(const Grab& g, int64_t n, int64_t most) {
  return g.pause == std::trunc(g.pause) &&
         std::fabs(g.pause) + static_cast<double>(n) * static_cast<double>(most) < 9.0e15;
}

// The eight bytes of a 64-bit word with the bits of each in the opposite order.
inline uint64_t ReverseEachByte(uint64_t x) {
  x = ((x >> 1) & 0x5555555555555555u) | ((x & 0x5555555555555555u) << 1);
  x = ((x >> 2) & 0x3333333333333333u) | ((x & 0x3333333333333333u) << 2);
  return ((x >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((x & 0x0F0F0F0F0F0F0F0Fu) << 4);
}

// The sum of the eight bytes of a 64-bit word.
inline uint32_t SumOfBytes(uint64_t x) {
  x = (x & 0x00FF00FF00FF00FFu) + ((x >> 8) & 0x00FF00FF00FF00FFu);
  return static_cast<uint32_t>((x * 0x0001000100010001u) >> 48);
}

// Reads the bytes of a byte run (lookover on, no additional bits) that follow at g.cur, up to
// `count`, eight at a time from the masks of 64 pulse bytes while 64 are left: stores them as
// StoreByte does and keeps g.run_byte and g.run_sum. Stops before a byte with a gap in it,
// which the byte-by-byte path reads. Returns the number of bytes read; the waves' lengths are
// not counted.
int32_t TapRunBytes(Grab& g, int32_t count, int32_t bit1, int32_t endian) {
  const TapWaveClasses c = GetTapWaveClasses(g, bit1);
  const uint8_t* const base = TapBytes(g);
  const int32_t limit = g.rawlen - 64;
  uint8_t* const data = g.data.data();
  int32_t cur = g.cur, pos = g.pos, n = 0;
  uint32_t run_sum = g.run_sum;
  uint8_t run_byte = g.run_byte;
  while (n < count && cur <= limit) {
    const uint8_t* p = base + cur;
    // The bits of the bytes: wave i of byte j at bit 8j + i.
    const TapWaveMasks m = GetTapWaveMasks(p, c);
    uint64_t word = m.bits;
    const int whole = m.gaps == 0 ? 8 : __builtin_ctzll(m.gaps) / 8;
    const int take = whole < count - n ? whole : count - n;
    if (take == 0) break;
    if (endian) word = ReverseEachByte(word);
    if (take < 8) word &= (uint64_t{1} << (8 * take)) - 1;
    if (take == 8 && pos + 8 <= kDataSize) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      std::memcpy(data + pos, &word, 8);
#else
      for (int j = 0; j < 8; ++j) data[pos + j] = static_cast<uint8_t>(word >> (8 * j));
#endif
      pos += 8;
    } else {
      for (int j = 0; j < take; ++j) {
        if (pos < kDataSize) {
          data[pos++] = static_cast<uint8_t>(word >> (8 * j));
        } else {
          g.data_cut = 1;
        }
      }
    }
    run_sum += SumOfBytes(word);
    run_byte = static_cast<uint8_t>(word >> (8 * (take - 1)));
    cur += 8 * take;
    n += take;
    if (take < 8) break;
  }
  if (n > 0) {
    g.cur = cur;
    g.last = cur - 1;
    g.pos = pos;
    g.run_sum = run_sum;
    g.run_byte = run_byte;
  }
  return n;
}

// TapByteOneByOne with all eight pulse bytes compared at once; pulse bytes 0 (whose wave
// depends on g.zero) go one by one.
uint8_t TapByte(Grab& g, int32_t bit1, int32_t* len, int32_t endian, int32_t lookover) {
#ifdef __SSE2__
  if (g.overflow && lookover) return TapByteOneByOne(g, bit1, len, endian, lookover);
  const uint8_t* p = TapBytes(g) + g.cur;
  uint64_t eight;
  std::memcpy(&eight, p, 8);
  const __m128i v = _mm_cvtsi64_si128(static_cast<long long>(eight));
  if ((_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) & 0xFF) != 0)
    return TapByteOneByOne(g, bit1, len, endian, lookover);
  SetTapCuts(g, bit1);
  // Unsigned "above" as a signed compare of the values moved by 0x80.
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i x = _mm_xor_si128(v, flip);
  const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(
      _mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(g.tap_bit_cut ^ 0x80))))) & 0xFF;
  const unsigned gaps = static_cast<unsigned>(_mm_movemask_epi8(
      _mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(g.tap_gap_cut ^ 0x80))))) & 0xFF;
  int k = 8;
  if (gaps != 0) {
    g.overflow = 1;
    // With lookover the wave that shows the gap is the byte's last.
    if (lookover) k = __builtin_ctz(gaps) + 1;
  }
  const unsigned read = k == 8 ? 0xFFu : (1u << k) - 1;
  const auto w = [&](int i) { return static_cast<uint32_t>(kTapWave[p[i]]); };
  uint32_t sum = 0;
  if (k == 8) {
    sum = ((w(0) + w(1)) + (w(2) + w(3))) + ((w(4) + w(5)) + (w(6) + w(7)));
  } else {
    for (int i = 0; i < k; ++i) sum += w(i);
  }
  *len = static_cast<int32_t>(sum);
  g.cur += k;
  g.last = g.cur - 1;
  // Wave i is bit i of a byte read least significant bit first, bit 7 - i of one read most
  // significant bit first.
  return endian ? kReversed[bits & read] : static_cast<uint8_t>(bits & read);
#else
  return TapByteOneByOne(g, bit1, len, endian, lookover);
#endif
}

// Passes over the positions from g.cur at which the slide of GetTurboTapePilot (no additional
// bits) finds no lead-in byte (`pattern`: its bits in wave order), as the slide would, while
// the 64 pulse bytes from g.cur hold the byte read at each: every position adds its wave to
// g.pause, and a gap in its byte sets g.overflow. The slide goes on from the first position
// with a lead-in byte.
void TapSlide(Grab& g, uint8_t pattern, int32_t bit1) {
  if (!g.dataleft) return;
  const TapWaveClasses c = GetTapWaveClasses(g, bit1);
  const uint8_t* const base = TapBytes(g);
  constexpr int kPositions = 57;  // the bytes at 0 to 56 lie in the 64 pulse bytes
  uint64_t pattern_bits[8];  // bit j of the pattern in every bit
  for (int j = 0; j < 8; ++j) pattern_bits[j] = (pattern >> j) & 1 ? ~uint64_t{0} : 0;
  while (g.rawlen - g.cur >= 64 && PauseAddsExactly(g, kPositions, LongestTapWave(c))) {
    const uint8_t* p = base + g.cur;
    const TapWaveMasks m = GetTapWaveMasks(p, c);
    uint64_t found = (uint64_t{1} << kPositions) - 1;
    // Wave j of the byte at each position is the pattern's bit j: where that bit is 1 the
    // waves' bits themselves, else their complement.
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) found &= ~(m.bits ^ pattern_bits[j]) >> j;
    const int n = found != 0 ? __builtin_ctzll(found) : kPositions;
    if (n == 0) return;
    // The bytes read at positions 0 to n - 1 span the pulse bytes 0 to n + 6.
    const uint64_t spanned = n + 7 == 64 ? ~uint64_t{0} : (uint64_t{1} << (n + 7)) - 1;
    if (m.gaps & spanned) g.overflow = 1;
    g.pause += static_cast<double>(TapWaveSum(p, n, c.zero_wave));
    g.cur += n;
    g.last = g.cur - 1;
    if (n < kPositions) return;
  }
}

// Reads the lead-in bytes (`pattern`: their bits in wave order) that follow at g.cur as the
// lead-in loop of GetTurboTapePilot would (no additional bits), eight at a time while 64 pulse
// bytes are left; a gap in them sets g.overflow. Returns the number read: the loop reads the
// byte that ends the lead-in.
int32_t TapLeadIn(Grab& g, uint8_t pattern, int32_t bit1) {
  if (!g.dataleft) return 0;
  const TapWaveClasses c = GetTapWaveClasses(g, bit1);
  const uint8_t* const base = TapBytes(g);
  const uint64_t leadin = pattern * uint64_t{0x0101010101010101u};
  int32_t n = 0;
  while (g.rawlen - g.cur >= 64) {
    const TapWaveMasks m = GetTapWaveMasks(base + g.cur, c);
    const uint64_t other = m.bits ^ leadin;
    const int k = other == 0 ? 8 : __builtin_ctzll(other) / 8;
    if (k == 0) break;
    if (m.gaps & (k == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * k)) - 1)) g.overflow = 1;
    g.cur += 8 * k;
    n += k;
    if (k < 8) break;
  }
  if (n > 0) g.last = g.cur - 1;
  return n;
}

// The eight bits of a byte from VOC waves taken at once, when the next eight end before the
// end of the stream (so data is left after each): false, nothing read, otherwise.
bool VocByte(Grab& g, int32_t bit1, int32_t* len, int32_t endian, int32_t lookover, uint8_t* out) {
  int32_t w[8];
  if (!PeekVocWaves(g, 8, w)) return false;
  const int32_t treshold = g.bittresh, gap = 2 * bit1;
  unsigned bits = 0, gaps = 0;
  for (int i = 0; i < 8; ++i) {
    bits |= (w[i] > treshold ? 1u : 0u) << i;
    gaps |= (w[i] > gap ? 1u : 0u) << i;
  }
  int k = 8;
  if (gaps != 0) {
    g.overflow = 1;
    // With lookover the wave that shows the gap is the byte's last.
    if (lookover) k = __builtin_ctz(gaps) + 1;
  }
  uint32_t sum = 0;
  for (int i = 0; i < k; ++i) sum += static_cast<uint32_t>(w[i]);
  *len = static_cast<int32_t>(sum);
  TakeVocWaves(g, k);
  const unsigned read = k == 8 ? 0xFFu : (1u << k) - 1;
  // Wave i is bit i of a byte read least significant bit first, bit 7 - i of one read most
  // significant bit first.
  *out = endian ? kReversed[bits & read] : static_cast<uint8_t>(bits & read);
  return true;
}

// What a VOC turbo byte's waves are measured against: the bit threshold and the gap length,
// the smallest sample counts whose waves are above them (FirstCountAbove), and the count
// table (its size, 0 when it is not for the current cycle).
struct ByteLimits {
  int32_t treshold = 0, gap = 0;
  int32_t cut_bit = -1, cut_gap = -1;
  int32_t table = 0;
  const int32_t* waves = nullptr;
};

// The waves of the eight wave ends p[0, 8) measured from `cur` into w, with bit i of *bits set
// when wave i is above lim.treshold and bit i of *gaps when it is above lim.gap. `from_edge`:
// p[-1] is cur. False, with nothing worked out, when a wave is not in the count table.
inline bool EightWaves(const int32_t* p, int32_t cur, bool from_edge, const ByteLimits& lim,
                       bool lengths, uint32_t* w, uint32_t* bits, uint32_t* gaps) {
#ifdef __SSE2__
  // The eight sample counts at once, compared with the smallest counts whose waves are above
  // the limits; the waves themselves only for their sum.
  if (from_edge && lim.cut_bit >= 0 && lim.cut_gap >= 0) {
    const __m128i c0 = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1)));
    const __m128i c1 = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3)));
    const auto at_least = [&](int32_t count) {
      const __m128i l = _mm_set1_epi32(count - 1);
      const __m128i a = _mm_packs_epi32(_mm_cmpgt_epi32(c0, l), _mm_cmpgt_epi32(c1, l));
      return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a, a))) & 0xFF;
    };
    if (at_least(lim.table) != 0) return false;
    *bits = at_least(lim.cut_bit);
    *gaps = at_least(lim.cut_gap);
    if (lengths) {
      alignas(16) int32_t c[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(c), c0);
      _mm_store_si128(reinterpret_cast<__m128i*>(c + 4), c1);
#pragma GCC unroll 8
      for (int i = 0; i < 8; ++i) w[i] = static_cast<uint32_t>(lim.waves[c[i]]);
    }
    return true;
  }
#else
  (void)from_edge;
#endif
  uint32_t b = 0, gp = 0;
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    const int32_t c = p[i] - (i == 0 ? cur : p[i - 1]);
    if (c >= lim.table) return false;
    const int32_t v = lim.waves[c];
    w[i] = static_cast<uint32_t>(v);
    b |= (v > lim.treshold ? 1u : 0u) << i;
    gp |= (v > lim.gap ? 1u : 0u) << i;
  }
  *bits = b;
  *gaps = gp;
  return true;
}

// GetNumberOfTurboTapeBytes' loop for VOC input without additional bits: from byte n on, the
// bytes whose eight waves all end before the end of the stream, read straight from the wave
// ends. Stops after a gap or at `count`; returns the new n. Without `lengths` the waves are
// not looked up and *len and *total are left as they are.
int32_t VocRun(Grab& g, int32_t n, int32_t count, int32_t bit1, int32_t* len, int32_t endian,
               double* total, bool lengths) {
  // Only bytes that fit in the record: a byte beyond it goes the wave-by-wave way.
  const int32_t room = kDataSize - g.pos;
  if (room <= 0) return n;
  const int32_t stop = count - n > room ? n + room : count;
  ByteLimits lim;
  lim.treshold = g.bittresh;
  lim.gap = 2 * bit1;
  lim.cut_bit = FirstCountAbove(g, lim.treshold);
  lim.cut_gap = FirstCountAbove(g, lim.gap);
  lim.table = g.count_waves_cycle == g.cycle ? static_cast<int32_t>(g.count_waves.size()) : 0;
  lim.waves = g.count_waves.data();
  // The record's bytes, the run's sums and the latest byte's wave length are kept here and
  // stored once.
  uint8_t* const out = g.data.data() + g.pos - n;
  double sum = *total;
  uint32_t byte_len = static_cast<uint32_t>(*len);
  uint32_t run_sum = g.run_sum;
  const int32_t first = n;
  bool stopped = false;  // at a gap or a wave beyond the table
  while (n < stop && !stopped && ListVocWaveEnds(g, 8)) {
    EdgeWindow& e = g.edge;
    const int32_t* list = EdgeList(e);
    int32_t at = e.at, cur = g.cur, last = g.last;
    const int32_t listed = e.n;
    while (n < stop && listed - at >= 8) {
      uint32_t bits = 0, gaps = 0, w[8];
      if (!EightWaves(list + at, cur, at > 0 && list[at - 1] == cur, lim, lengths, w, &bits, &gaps)) {
        stopped = true;
        break;
      }
      // The wave that shows a gap is the byte's last.
      const int k = gaps != 0 ? __builtin_ctz(gaps) + 1 : 8;
      if (lengths) {
        uint32_t s = 0;
        if (k == 8) {
          s = ((w[0] + w[1]) + (w[2] + w[3])) + ((w[4] + w[5]) + (w[6] + w[7]));
        } else {
          for (int i = 0; i < k; ++i) s += w[i];
        }
        byte_len = s;
        sum += static_cast<int32_t>(s);
      }
      const unsigned read = k == 8 ? 0xFFu : (1u << k) - 1;
      // Wave i is bit i of a byte read least significant bit first, bit 7 - i of one read most
      // significant bit first.
      const uint8_t b = endian ? kReversed[bits & read] : static_cast<uint8_t>(bits & read);
      out[n++] = b;
      run_sum += b;
      last = k >= 2 ? list[at + k - 2] : cur;
      cur = list[at + k - 1];
      at += k;
      if (gaps != 0) {
        g.overflow = 1;
        stopped = true;
        break;
      }
    }
    g.cur = cur;
    g.last = last;
    e.at = at;
    e.from = cur;
  }
  if (n > first) {
    g.pos += n - first;
    g.run_byte = out[n - 1];
    g.run_sum = run_sum;
    *len = static_cast<int32_t>(byte_len);
    *total = sum;
  }
  return n;
}

// The bits of a lead-in byte in the order of its waves.
uint8_t WaveOrder(uint8_t byte, int32_t endian) { return endian ? kReversed[byte] : byte; }

}  // namespace

bool FastTurboByte(Grab& g, int32_t bit1, int32_t* len, int32_t endian, int32_t lookover,
                   uint8_t* out) {
  if (!g.dataleft) return false;
  if (g.tap) {
    if (g.rawlen - g.cur < 8) return false;
    *out = TapByte(g, bit1, len, endian, lookover);
    return true;
  }
  if (g.overflow && lookover) return false;
  return VocByte(g, bit1, len, endian, lookover, out);
}

void FastSlide(Grab& g, uint8_t pilotbyte, int32_t bit1, int32_t endian, int32_t addbit) {
  if (g.tap && addbit == 0) {
    TapSlide(g, WaveOrder(pilotbyte, endian), bit1);
  } else {
    WaveSlide(g, WaveOrder(pilotbyte, endian), bit1, addbit);
  }
}

int32_t FastLeadIn(Grab& g, uint8_t pilotbyte, int32_t bit1, int32_t endian, int32_t addbit) {
  if (!g.tap || addbit != 0) return 0;
  return TapLeadIn(g, WaveOrder(pilotbyte, endian), bit1);
}

int32_t FastByteRun(Grab& g, int32_t count, int32_t bit1, int32_t* len, int32_t endian,
                    double* total, int32_t addbit, bool lengths) {
  if (addbit != 0) return 0;
  int32_t n = 0;
  if (!g.tap) return g.dataleft ? VocRun(g, n, count, bit1, len, endian, total, lengths) : n;
  double sum = *total;
  // While eight pulse bytes are left the stream cannot end inside a byte.
  while (n < count && !g.overflow && g.dataleft && g.rawlen - g.cur >= 8) {
    if (!lengths && g.rawlen - g.cur >= 64) {
      const int32_t read = TapRunBytes(g, count - n, bit1, endian);
      n += read;
      if (read > 0) continue;
    }
    const uint8_t b = TapByte(g, bit1, len, endian, 1);
    StoreByte(g, b);
    g.run_byte = b;
    g.run_sum += b;
    sum += *len;
    ++n;
  }
  *total = sum;
  return n;
}

bool FastPassOver(Grab& g, int32_t end) {
  if (!g.tap || g.cur >= end || end > g.rawlen) return false;
  const TapWaveClasses c{0, 0, false, false, TapZeroWave(g)};
  if (!PauseAddsExactly(g, end - g.cur, LongestTapWave(c))) return false;
  g.pause += static_cast<double>(TapWaveSum(TapBytes(g) + g.cur, end - g.cur, c.zero_wave));
  g.cur = end;
  g.last = end - 1;
  return true;
}

}  // namespace rlmgrab
