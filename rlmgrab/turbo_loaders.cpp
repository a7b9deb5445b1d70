#include "rlmgrab/turbo_loaders.h"

#include <array>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "rlmgrab/wave_stream.h"
#include "shared/helpers.h"

namespace rlmgrab {

int GetTurboTapeBit(Grab& g, int32_t wav, int32_t bit0, int32_t bit1) {
  (void)bit0;
  if (wav > 2 * bit1) g.overflow = 1;
  return wav > g.bittresh ? 1 : 0;
}

namespace {

// The eight bits of a byte from TAP pulse bytes when at least eight are left and data is left
// (so the stream cannot end inside the byte): the waves straight from the pulse bytes.
uint8_t TapByteOneByOne(Grab& g, int32_t bit1, int32_t* len, int32_t endian, int32_t lookover) {
  const uint8_t* p = TapBytes(g) + g.cur;
  const int32_t treshold = g.bittresh, gap = 2 * bit1;
  const uint32_t one = endian ? 1 : 0x80;
  int32_t overflow = g.overflow;
  uint32_t sum = 0, byte = 0;
  int32_t k = 0;
  for (int i = 0; i < 8; ++i) {
    byte = endian ? byte << 1 : byte >> 1;
    if (overflow && lookover) continue;
    const uint8_t v = p[k++];
    const int32_t w = v != 0 ? kTapWave[v] : TapZeroWave(g);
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
  if (g.tap_bit_for != g.bittresh || !g.tap_cuts_set) {
    g.tap_bit_cut = TapCut(g.bittresh);
    g.tap_bit_for = g.bittresh;
  }
  if (g.tap_gap_for != 2 * bit1 || !g.tap_cuts_set) {
    g.tap_gap_cut = TapCut(2 * bit1);
    g.tap_gap_for = 2 * bit1;
  }
  g.tap_cuts_set = true;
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

// GetNumberOfTurboTapeBytes' loop for VOC input without additional bits: from byte n on, the
// bytes whose eight waves all end before the end of the stream, read straight from the wave
// ends. Stops after a gap or at `count`; returns the new n.
int32_t VocRun(Grab& g, int32_t n, int32_t count, int32_t bit1, int32_t* len, int32_t endian,
               double* total) {
  const int32_t treshold = g.bittresh, gap = 2 * bit1;
  double sum = *total;
  while (n < count && !g.overflow && ListVocWaveEnds(g, 8)) {
    EdgeWindow& e = g.edge;
    const int32_t* list = e.list.data();
    const int32_t table = g.count_waves_cycle == g.cycle ? static_cast<int32_t>(g.count_waves.size()) : 0;
    const int32_t* waves = g.count_waves.data();
    int32_t at = e.at, cur = g.cur, last = g.last;
    while (n < count && e.n - at >= 8) {
      uint32_t bits = 0, gaps = 0, w[8];
#pragma GCC unroll 8
      for (int i = 0; i < 8; ++i) {
        const int32_t c = list[at + i] - (i == 0 ? cur : list[at + i - 1]);
        const int32_t v = c < table ? waves[c] : CountWave(g, c);
        w[i] = static_cast<uint32_t>(v);
        bits |= (v > treshold ? 1u : 0u) << i;
        gaps |= (v > gap ? 1u : 0u) << i;
      }
      // The wave that shows a gap is the byte's last.
      const int k = gaps != 0 ? __builtin_ctz(gaps) + 1 : 8;
      uint32_t s = 0;
      if (k == 8) {
        s = ((w[0] + w[1]) + (w[2] + w[3])) + ((w[4] + w[5]) + (w[6] + w[7]));
      } else {
        for (int i = 0; i < k; ++i) s += w[i];
      }
      *len = static_cast<int32_t>(s);
      const unsigned read = k == 8 ? 0xFFu : (1u << k) - 1;
      // Wave i is bit i of a byte read least significant bit first, bit 7 - i of one read most
      // significant bit first.
      const uint8_t b = endian ? kReversed[bits & read] : static_cast<uint8_t>(bits & read);
      StoreByte(g, b);
      g.run_byte = b;
      g.run_sum += b;
      sum += *len;
      ++n;
      last = k >= 2 ? list[at + k - 2] : cur;
      cur = list[at + k - 1];
      at += k;
      if (gaps != 0) {
        g.overflow = 1;
        break;
      }
    }
    g.cur = cur;
    g.last = last;
    e.at = at;
    e.from = cur;
  }
  *total = sum;
  return n;
}

}  // namespace

uint8_t GetTurboTapeByte(Grab& g, int32_t bit0, int32_t bit1, int32_t* len, int32_t endian,
                         int32_t lookover, int32_t addbit) {
  for (int32_t i = 0; i < addbit; ++i) {
    g.addbit_value = static_cast<uint8_t>(GetTurboTapeBit(g, GetWave(g), bit0, bit1));
    if (!g.dataleft) return 0;
  }
  *len = 0;
  if (g.tap && g.dataleft && g.rawlen - g.cur >= 8) return TapByte(g, bit1, len, endian, lookover);
  if (!g.tap && g.dataleft && !(g.overflow && lookover)) {
    uint8_t byte = 0;
    if (VocByte(g, bit1, len, endian, lookover, &byte)) return byte;
  }
  const uint8_t one = endian ? 1 : 0x80;
  uint8_t byte = 0;
  for (int i = 0; i < 8; ++i) {
    byte = static_cast<uint8_t>(endian ? byte << 1 : byte >> 1);
    if (g.overflow && lookover) continue;
    const int32_t w = GetWave(g);
    *len += w;
    byte = static_cast<uint8_t>(byte + (GetTurboTapeBit(g, w, bit0, bit1) ? one : 0));
    if (!g.dataleft) return 0;
  }
  return byte;
}

namespace {
void SetBitTreshold(Grab& g, int32_t bit0, int32_t bit1) { g.bittresh = bit0 + (bit1 - bit0) / 2; }
}  // namespace

int GetTurboTapePilot(Grab& g, uint8_t pilotbyte, uint8_t syncbyte, int32_t bit0, int32_t bit1,
                      int32_t endian, int32_t addbit, int32_t min) {
  SetBitTreshold(g, bit0, bit1);
  int32_t len = 0;
  // Byte synchronisation: slide over the signal one wave at a time until a lead-in byte.
  int32_t start = g.cur;
  for (;;) {
    start = g.cur;
    const uint8_t b = GetTurboTapeByte(g, bit0, bit1, &len, endian, 0, addbit);
    if (!g.dataleft) break;
    if (b == pilotbyte && !(addbit && g.addbit_value == 0)) break;
    g.cur = start;
    g.pause += GetWave(g);
    if (!g.dataleft) return 0;
  }
  uint8_t b = 0;
  if (g.dataleft) {
    g.pilot = 1;
    for (;;) {
      b = GetTurboTapeByte(g, bit0, bit1, &len, endian, 0, addbit);
      if (b != pilotbyte || (addbit && g.addbit_value == 0) || !g.dataleft) break;
      g.pilot++;
    }
    g.sync_read = b;
    if (g.dataleft && !(addbit && g.addbit_value == 0) && b == syncbyte && g.pilot >= min)
      return 1;
  }
  // A rejected lead-in, or the signal the input ended in, is gap: measure it again.
  const int32_t end = g.cur;
  g.cur = start;
  while (g.cur < end) g.pause += GetWave(g);
  return 0;
}

int32_t GetNumberOfTurboTapeBytes(Grab& g, int32_t count, int32_t bit0, int32_t bit1,
                                  int32_t* len, int32_t endian, double* total, int32_t addbit) {
  SetBitTreshold(g, bit0, bit1);
  g.overflow = 0;
  int32_t n = 0;
  double sum = *total;  // added up here, stored once
  if (g.tap && addbit == 0) {
    // While eight pulse bytes are left the stream cannot end inside a byte.
    while (n < count && !g.overflow && g.dataleft && g.rawlen - g.cur >= 8) {
      const uint8_t b = TapByte(g, bit1, len, endian, 1);
      StoreByte(g, b);
      g.run_byte = b;
      g.run_sum += b;
      sum += *len;
      ++n;
    }
  }
  if (!g.tap && addbit == 0 && g.dataleft) n = VocRun(g, n, count, bit1, len, endian, &sum);
  for (; n < count && !g.overflow; ++n) {
    const uint8_t b = GetTurboTapeByte(g, bit0, bit1, len, endian, 1, addbit);
    StoreByte(g, b);
    g.run_byte = b;
    g.run_sum += b;
    sum += *len;
    if (!g.dataleft) break;
  }
  *total = sum;
  return n;
}

namespace {

// One loader's wave lengths, for the reads of its decoder (most significant bit first).
struct Ticks {
  int32_t bit0, bit1;
};

// A byte read on its own with lookover off (countdowns and fixed sequences); its waves are
// added to *total.
uint8_t ReadByte(Grab& g, Ticks t, double* total) {
  int32_t len = 0;
  const uint8_t b = GetTurboTapeByte(g, t.bit0, t.bit1, &len, 1, 0, 0);
  *total += len;
  return b;
}

// One byte run of up to `count` bytes; returns the number read.
int32_t Run(Grab& g, Ticks t, int32_t count) {
  int32_t len = 0;
  double total = 0;
  return GetNumberOfTurboTapeBytes(g, count, t.bit0, t.bit1, &len, 1, &total, 0);
}

// Starts the record with the loader's sync byte.
void BeginRecord(Grab& g, uint8_t sync) {
  g.data_cut = 0;
  g.pos = 1;
  g.data[0] = sync;
}

// Reads `count` bytes that must each equal first, first + 1, ... (step +1) or first, first - 1,
// ... (step -1). True when all matched and data is left.
bool ReadSequence(Grab& g, Ticks t, int first, int step, int count, double* total) {
  for (int i = 0; i < count; ++i) {
    const uint8_t b = ReadByte(g, t, total);
    StoreByte(g, b);
    if (b != static_cast<uint8_t>(first + i * step) || !g.dataleft) return false;
  }
  return true;
}

// The fixed header of `header` bytes, then end - start + extra data bytes, with start and end
// little-endian at data[start_at] and data[start_at + 2].
int HeaderAndData(Grab& g, Ticks t, int32_t header, int32_t start_at, int32_t extra) {
  if (Run(g, t, header) == 0) return 0;
  const int32_t start = Get2(&g.data[start_at]);
  const int32_t end = Get2(&g.data[start_at + 2]);
  return Run(g, t, end - start + extra) == 0 ? 0 : 1;
}

}  // namespace

int GetStandardTurboTapeData(Grab& g) {
  const Ticks t{kSttBit0, kSttBit1};
  double total = 0;
  BeginRecord(g, 0x09);
  if (!ReadSequence(g, t, 8, -1, 8, &total)) {
    g.pause += total;
    return 0;
  }
  g.turboid = ReadByte(g, t, &total);
  StoreByte(g, g.turboid);
  if (g.turboid != 0) {
    if (Run(g, t, 4) == 0) return 0;
    g.nextdatalen = Get2(&g.data[12]) - Get2(&g.data[10]) + 1;
    return Run(g, t, 18) == 0 ? 0 : 1;
  }
  return Run(g, t, g.nextdatalen) == 0 ? 0 : 1;
}

int Get180Data(Grab& g) {
  BeginRecord(g, 0x5A);
  return HeaderAndData(g, {kFastBit0, kFastBit1}, 4, 1, 1);
}

int Get720Data(Grab& g) {
  BeginRecord(g, 0xFF);
  return HeaderAndData(g, {kFastBit0, kFastBit1}, 20, 17, 1);
}

int GetAceData(Grab& g) {
  BeginRecord(g, 0xFF);
  return HeaderAndData(g, {kFastBit0, kFastBit1}, 4, 1, 17);
}

int GetErebusData(Grab& g) {
  BeginRecord(g, 0x50);
  return HeaderAndData(g, {kFastBit0, kFastBit1}, 5, 2, 3);
}

int GetKettleData(Grab& g, int32_t tick_0, int32_t tick_1) {
  const Ticks t{tick_0, tick_1};
  double total = 0;
  BeginRecord(g, 0x64);
  bool ok = ReadSequence(g, t, 0x65, 1, 0xFF - 0x65 + 1, &total);
  if (ok) {
    const uint8_t b = ReadByte(g, t, &total);
    StoreByte(g, b);
    ok = b != 0 && g.dataleft;
  }
  if (!ok) {
    g.pause += total;
    return 0;
  }
  return HeaderAndData(g, t, 10, 157, 1);
}

int GetZoidsData(Grab& g) {
  const Ticks t{kSttBit0, kSttBit1};
  double total = 0;
  BeginRecord(g, 0x09);
  bool ok = ReadSequence(g, t, 8, -1, 8, &total);
  if (ok) {
    const uint8_t id = ReadByte(g, t, &total);
    StoreByte(g, id);
    ok = id != 0 && g.dataleft;
  }
  if (!ok) {
    g.pause += total;
    return 0;
  }
  return HeaderAndData(g, t, 4, 10, 0);
}

std::string CheckMark(const Grab& g, bool good) {
  if (g.utf8_marks) return good ? "\u221A" : "\u2219";
  return std::string(1, static_cast<char>(good ? 0xFB : 0xF9));
}

std::string GetCheckSum(const Grab& g, int32_t start) {
  uint8_t x = 0;
  for (int32_t i = start; i < g.pos - 1; ++i) x ^= g.data[i];
  return CheckMark(g, g.pos > 0 && x == g.data[g.pos - 1]);
}

}  // namespace rlmgrab
