#include "pulsein/pulse_scan.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace pulsein {

int64_t PulseUnits(int32_t pulse, int32_t rate) {
  return static_cast<int64_t>(pulse * kC64Clock / (static_cast<double>(rate) * kTapUnitCycles));
}

namespace {

// Halves shorter than this have their units looked up rather than divided out.
constexpr int32_t kTabled = 2048;
// Pulse bytes collected before they go to the writer; the buffer has room for the bytes of
// one more stretch of 64 samples beyond it.
constexpr size_t kPiece = size_t{1} << 16;
constexpr size_t kPieceRoom = kPiece + 64;

// Bit i set when sample i of the 64 at `p` is above `treshold`.
inline uint64_t HighBits(const uint8_t* p, int32_t treshold) {
  uint64_t high = 0;
#ifdef __SSE2__
  if (treshold < 0) return ~uint64_t{0};
  if (treshold >= 255) return 0;
  // Unsigned "above" as a signed compare of the values moved by 0x80.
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

// Pulse bytes collected before they go to the writer.
struct Piece {
  size_t n = 0;  // bytes in out
  uint8_t out[kPieceRoom];
};

// Hands the collected bytes to the writer.
void Flush(Piece& piece, TapWriter& tap) {
  PutTapBytes(tap, piece.out, piece.n);
  piece.n = 0;
}

// Appends the bytes of an overlong pulse of `units`: units / 2550 0 bytes, at least one.
// Leaves fewer than kPiece bytes collected.
void Zeros(Piece& piece, int64_t units, TapWriter& tap) {
  int64_t z = units / kTapZeroUnits;
  if (z == 0) z = 1;
  while (z > 0) {
    const size_t k = static_cast<size_t>(std::min<int64_t>(z, static_cast<int64_t>(kPiece - piece.n)));
    std::memset(piece.out + piece.n, 0, k);
    piece.n += k;
    z -= static_cast<int64_t>(k);
    if (piece.n >= kPiece) Flush(piece, tap);
  }
}

// The units of every half shorter than kTabled samples.
struct UnitTable {
  int64_t units[kTabled];
  int32_t rate;
  explicit UnitTable(int32_t r) : rate(r) {
    for (int32_t i = 0; i < kTabled; ++i) units[i] = PulseUnits(i, rate);
  }
  int64_t operator()(int64_t samples) const {
    return samples < kTabled ? units[samples] : PulseUnits(static_cast<int32_t>(samples), rate);
  }
};

// The walk's state between stretches of 64 samples.
struct Halves {
  int64_t last = 0;   // where the current half began
  int64_t first = 0;  // units of the waiting pulse's first half
  int64_t pending = 0;  // 1 when a first half has been measured
  int64_t len = 0;    // units of the last pulse
};

// The halves that end at the set bits of `edges` (bit i: sample base + i starts a new half),
// their pulses appended to `piece` (which has room for 33 more bytes).
inline void Edges(uint64_t edges, int64_t base, Halves& st, const UnitTable& units, Piece& piece,
                  TapWriter& tap) {
  int64_t last = st.last, first = st.first, pending = st.pending, len = st.len;
  size_t n = piece.n;
  uint8_t* const out = piece.out;
  while (edges != 0) {
    const int64_t x = base + __builtin_ctzll(edges);
    edges &= edges - 1;
    const int64_t u = units(x - last);
    last = x;
    // Every second half ends a pulse: its byte is stored in any case and kept when it is one.
    const int64_t sum = first + u;
    out[n] = static_cast<uint8_t>(sum);
    if (pending != 0) len = sum;
    if (__builtin_expect((sum > 255) & (pending != 0), 0)) {
      piece.n = n;
      Zeros(piece, sum, tap);
      n = piece.n - 1;
    }
    n += static_cast<size_t>(pending);
    first = u;
    pending ^= 1;
  }
  piece.n = n;
  st.last = last;
  st.first = first;
  st.pending = pending;
  st.len = len;
}

}  // namespace

ScanEnd ScanPulses(const std::vector<SampleSpan>& spans, int32_t treshold, bool first_high,
                   int32_t rate, TapWriter& tap) {
  const UnitTable units(rate);
  Piece piece;
  Halves st;
  // The class of the sample before the stretch; for the first sample its own, so that the
  // first half starts there without an edge.
  uint64_t prev = first_high ? 1 : 0;
  // The first sample's class replaces its bit in the first stretch.
  uint64_t keep = ~uint64_t{1}, set = prev;
  int64_t base = 0;
  for (const SampleSpan& s : spans) {
    const uint8_t* p = s.data;
    size_t left = s.length;
    while (left >= 64) {
      const uint64_t h = (HighBits(p, treshold) & keep) | set;
      keep = ~uint64_t{0};
      set = 0;
      Edges(h ^ ((h << 1) | prev), base, st, units, piece, tap);
      prev = h >> 63;
      if (piece.n >= kPiece) Flush(piece, tap);
      p += 64;
      base += 64;
      left -= 64;
    }
    if (left != 0) {
      // The last samples of the stretch, in a copy padded to 64; the bits beyond are cleared.
      uint8_t tail[64] = {};
      std::memcpy(tail, p, left);
      const uint64_t valid = (uint64_t{1} << left) - 1;
      const uint64_t h = ((HighBits(tail, treshold) & keep) | set) & valid;
      keep = ~uint64_t{0};
      set = 0;
      Edges((h ^ ((h << 1) | prev)) & valid, base, st, units, piece, tap);
      prev = (h >> (left - 1)) & 1;
      if (piece.n >= kPiece) Flush(piece, tap);
      base += static_cast<int64_t>(left);
    }
  }
  // The samples end the last half; a pulse without its second half gets a second half of none.
  ScanEnd end;
  end.cur = static_cast<int32_t>(base);
  const int64_t u = units(base - st.last);
  const int64_t l = st.pending != 0 ? st.first + u : u + units(0);
  end.last = st.pending != 0 ? static_cast<int32_t>(st.last) : end.cur;
  end.len = l;
  if (l <= 255)
    piece.out[piece.n++] = static_cast<uint8_t>(l);
  else
    Zeros(piece, l, tap);
  Flush(piece, tap);
  return end;
}

}  // namespace pulsein
