#include "pulsein/pulse_scan.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "shared/frontend/sample_mask.h"
#include "shared/run/parallel_for.h"

namespace pulsein {

int64_t PulseUnits(int32_t pulse, int32_t rate) {
  return static_cast<int64_t>(pulse * kC64Clock / (static_cast<double>(rate) * kTapUnitCycles));
}

namespace {

// Halves shorter than this have their units looked up rather than divided out.
constexpr int32_t kTabled = 2048;
// Samples measured as one block: their crossings are listed as byte offsets first.
constexpr size_t kBlock = 256;
// Pulse bytes collected before they go to the writer; the buffer has room for the bytes of
// one more block beyond it.
constexpr size_t kPiece = size_t{1} << 18;
constexpr size_t kPieceRoom = kPiece + kBlock;

// For every byte value: the indices of its set bits packed into bytes, lowest first, and
// how many there are.
struct BitIndices {
  uint64_t at[256] = {};
  int count[256] = {};
  constexpr BitIndices() {
    for (int m = 0; m < 256; ++m) {
      int c = 0;
      for (int b = 0; b < 8; ++b)
        if ((m >> b) & 1) at[m] |= static_cast<uint64_t>(b) << (8 * c++);
      count[m] = c;
    }
  }
};
constexpr BitIndices kBitIndices;
constexpr uint64_t kEveryByte = 0x0101010101010101u;

// The same for every 16-bit value with at most 8 bits set (others are not used), built once.
const std::vector<uint64_t>& PairIndices() {
  static const std::vector<uint64_t> table = [] {
    std::vector<uint64_t> t(65536);
    for (uint32_t m = 0; m < 65536; ++m) {
      const uint32_t lo = m & 255, hi = m >> 8;
      const int below = kBitIndices.count[lo];
      if (below + kBitIndices.count[hi] > 8) continue;
      const uint64_t upper = below == 8 ? 0 : (kBitIndices.at[hi] + 8 * kEveryByte) << (8 * below);
      t[m] = kBitIndices.at[lo] | upper;
    }
    return t;
  }();
  return table;
}

// Pulse bytes collected before they go to the writer.
struct Piece {
  size_t n = 0;  // bytes in out
  std::vector<uint8_t> out = std::vector<uint8_t>(kPieceRoom);
};

// Hands the collected bytes to the writer.
void Flush(Piece& piece, TapWriter& tap) {
  PutTapBytes(tap, piece.out.data(), piece.n);
  piece.n = 0;
}

// Appends the bytes of an overlong pulse of `units` (TapBytesOf: units / 2550 0 bytes, at
// least one). The collected bytes may already reach kPiece (a block's pulses go past it).
// Leaves fewer than kPiece bytes collected.
void Zeros(Piece& piece, int64_t units, TapWriter& tap) {
  const TapPulseBytes pulse = TapBytesOf(units);
  int64_t z = pulse.count;
  while (z > 0) {
    if (piece.n >= kPiece) Flush(piece, tap);
    const size_t k = static_cast<size_t>(std::min<int64_t>(z, static_cast<int64_t>(kPiece - piece.n)));
    std::memset(piece.out.data() + piece.n, pulse.value, k);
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
  // The units of `samples` (at least 0, below INT32_MAX).
  int64_t operator()(int64_t samples) const {
    return samples < kTabled ? units[samples] : PulseUnits(static_cast<int32_t>(samples), rate);
  }
};

// The walk's state between blocks and stretches of 64 samples.
struct Halves {
  int64_t last = 0;     // where the current half began
  int64_t first = 0;    // units of the waiting pulse's first half
  int64_t pending = 0;  // 1 when a first half has been measured
  int64_t len = 0;      // units of the last pulse
};

// The halves that end at the set bits of `edges` (bit i: sample base + i starts a new half),
// their pulses appended to `piece` (which has room for 33 more bytes).
inline void Edges(uint64_t edges, int64_t base, Halves& st, const UnitTable& units, Piece& piece,
                  TapWriter& tap) {
  int64_t last = st.last, first = st.first, pending = st.pending, len = st.len;
  size_t n = piece.n;
  uint8_t* const out = piece.out.data();
  while (edges != 0) {
    const int64_t x = base + __builtin_ctzll(edges);
    edges &= edges - 1;
    const int64_t u = units(x - last);
    last = x;
    // Every second half ends a pulse: its byte is stored in any case and kept when it is one.
    const int64_t sum = first + u;
    out[n] = static_cast<uint8_t>(sum);
    if (pending != 0) len = sum;
    if (__builtin_expect((sum > kTapByteMostUnits) & (pending != 0), 0)) {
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

// Appends the byte of a pulse of `units`, or its 0 bytes when overlong (TapBytesOf).
inline void PutPulse(Piece& piece, int64_t units, TapWriter& tap) {
  if (units <= kTapByteMostUnits)
    piece.out[piece.n++] = static_cast<uint8_t>(units);
  else
    Zeros(piece, units, tap);
}

// The block form relies on the byte order of the packed indices.
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Lists the set bits of the block's four crossing words (bit i of word w: sample 64 w + i
// starts a new half) as byte offsets into `at`, in order, and returns how many there are.
// `at` has room for kBlock + 8 bytes.
inline size_t ListCrossings(const uint64_t (&edges)[4], uint8_t* at) {
  const std::vector<uint64_t>& pairs = PairIndices();
  size_t n = 0;
#pragma GCC unroll 4
  for (int w = 0; w < 4; ++w) {
    const uint64_t e = edges[w];
    const uint64_t word = static_cast<uint64_t>(64 * w) * kEveryByte;
    // The set bits of every byte and of every 16 bits.
    uint64_t c = e - ((e >> 1) & 0x5555555555555555u);
    c = (c & 0x3333333333333333u) + ((c >> 2) & 0x3333333333333333u);
    c = (c + (c >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    const uint64_t c16 = (c + (c >> 8)) & 0x00FF00FF00FF00FFu;
    if (((c16 + 0x0077007700770077u) & 0x0080008000800080u) == 0) {
      // At most 8 crossings in every 16 samples: their indices come from the table of 16-bit
      // values. Running sums place them: part j of `below` counts the crossings under part j,
      // so that no part waits on the one before it.
      const uint64_t upto = c16 * 0x0001000100010001u;
      const uint64_t below = upto << 16;
#pragma GCC unroll 4
      for (int j = 0; j < 4; ++j) {
        // Indices below 16 plus an offset of at most 240: no byte carries into the next.
        const uint64_t v = pairs[(e >> (16 * j)) & 0xFFFF] + word + static_cast<uint64_t>(16 * j) * kEveryByte;
        std::memcpy(at + n + ((below >> (16 * j)) & 0xFFFF), &v, 8);
      }
      n += static_cast<size_t>(upto >> 48);
      continue;
    }
    // Byte by byte, placed by the running sums of the bytes' counts in the same way.
    const uint64_t upto = c * kEveryByte;
    const uint64_t below = upto << 8;
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
      // Indices below 8 plus an offset of at most 248: no byte carries into the next.
      const uint64_t v = kBitIndices.at[(e >> (8 * j)) & 255] + word + static_cast<uint64_t>(8 * j) * kEveryByte;
      std::memcpy(at + n + ((below >> (8 * j)) & 255), &v, 8);
    }
    n += static_cast<size_t>(upto >> 56);
  }
  return n;
}

// The halves that end at the `count` crossings `at` of the block from sample `base`, their
// pulses appended to `piece` (which has room for kBlock more bytes).
inline void Block(const uint8_t* at, size_t count, int64_t base, Halves& st, const UnitTable& units,
                  Piece& piece, TapWriter& tap) {
  size_t i = 0;
  int64_t last = st.last - base;  // where the current half began, from the block's start
  if (st.pending != 0 && count > 0) {
    st.len = st.first + units(at[0] - last);
    PutPulse(piece, st.len, tap);
    last = at[0];
    st.pending = 0;
    i = 1;
  }
  if (i + 1 < count) {
    // The first half may have begun before the block.
    st.len = units(at[i] - last) + units.units[at[i + 1] - at[i]];
    PutPulse(piece, st.len, tap);
    last = at[i + 1];
    i += 2;
  }
  // From here on both halves lie in the block: fewer than 256 samples each.
  int64_t len = st.len;
  size_t n = piece.n;
  uint8_t* const out = piece.out.data();
  for (; i + 1 < count; i += 2) {
    const int64_t a = at[i], b = at[i + 1];
    const int64_t sum = units.units[a - last] + units.units[b - a];
    last = b;
    len = sum;
    out[n++] = static_cast<uint8_t>(sum);
    if (__builtin_expect(sum > kTapByteMostUnits, 0)) {
      piece.n = n - 1;
      Zeros(piece, sum, tap);
      n = piece.n;
    }
  }
  piece.n = n;
  st.len = len;
  if (i < count) {
    st.first = units(at[i] - last);
    last = at[i];
    st.pending = 1;
  }
  st.last = last + base;
}

// Where the walk stands between spans: the class of the sample before, the first sample's
// class still to replace its bit, the index of the next sample and the halves measured.
struct Walk {
  uint64_t prev = 0;
  uint64_t keep = ~uint64_t{0}, set = 0;
  int64_t base = 0;
  Halves st;
};

// The walk from the first sample, whose class is `first_high`.
Walk StartWalk(bool first_high) {
  Walk w;
  // The class of the sample before the stretch; for the first sample its own, so that the
  // first half starts there without an edge.
  w.prev = first_high ? 1 : 0;
  // The first sample's class replaces its bit in the first stretch.
  w.keep = ~uint64_t{1};
  w.set = w.prev;
  return w;
}

// The crossing bits of the 64 samples at `p` (the `valid` ones), moving the walk's classes on.
inline uint64_t NextEdges(Walk& w, const uint8_t* p, int32_t treshold, int valid) {
  uint64_t h = (HighSampleMask64(p, treshold) & w.keep) | w.set;
  w.keep = ~uint64_t{0};
  w.set = 0;
  if (valid == 64) {
    const uint64_t e = h ^ ((h << 1) | w.prev);
    w.prev = h >> 63;
    return e;
  }
  const uint64_t mask = (uint64_t{1} << valid) - 1;
  h &= mask;
  const uint64_t e = (h ^ ((h << 1) | w.prev)) & mask;
  w.prev = (h >> (valid - 1)) & 1;
  return e;
}

// Measures the samples of spans [from, to) into `piece` and `tap`, from the walk's state.
void WalkSpans(const std::vector<ByteSpan>& spans, size_t from, size_t to, int32_t treshold,
               const UnitTable& units, Walk& w, Piece& piece, TapWriter& tap) {
  for (size_t k = from; k < to; ++k) {
    const uint8_t* p = spans[k].data;
    size_t left = spans[k].length;
    while (kLittleEndian && left >= kBlock) {
      uint64_t edges[4];
      for (int i = 0; i < 4; ++i) edges[i] = NextEdges(w, p + 64 * i, treshold, 64);
      uint8_t at[kBlock + 8];
      const size_t count = ListCrossings(edges, at);
      Block(at, count, w.base, w.st, units, piece, tap);
      if (piece.n >= kPiece) Flush(piece, tap);
      p += kBlock;
      w.base += static_cast<int64_t>(kBlock);
      left -= kBlock;
    }
    while (left >= 64) {
      Edges(NextEdges(w, p, treshold, 64), w.base, w.st, units, piece, tap);
      if (piece.n >= kPiece) Flush(piece, tap);
      p += 64;
      w.base += 64;
      left -= 64;
    }
    if (left != 0) {
      // The last samples of the stretch, in a copy padded to 64; the bits beyond are cleared.
      uint8_t tail[64] = {};
      std::memcpy(tail, p, left);
      Edges(NextEdges(w, tail, treshold, static_cast<int>(left)), w.base, w.st, units, piece, tap);
      if (piece.n >= kPiece) Flush(piece, tap);
      w.base += static_cast<int64_t>(left);
    }
  }
}

// What a part of the sampling leaves to the halves after it, found without measuring its
// pulses: the parity of its crossings and its last two crossings.
struct PartSummary {
  uint64_t parity = 0;           // the part's crossing words folded: its bit count's parity
  uint64_t cur = 0, before = 0;  // the last two words with crossings (0: none)
  int64_t cur_base = 0, before_base = 0;
};

// Bit count of `v` without a popcount instruction: pairs, nibbles, bytes, then one multiply.
inline int BitCount(uint64_t v) {
  v -= (v >> 1) & 0x5555555555555555u;
  v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
  return static_cast<int>((((v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu) * kEveryByte) >> 56);
}

inline int TopBit(uint64_t v) { return 63 - __builtin_clzll(v); }

// Summarises spans [from, to) walked from `w` (the state at their start, classes only).
PartSummary SummarizeSpans(const std::vector<ByteSpan>& spans, size_t from, size_t to,
                           int32_t treshold, Walk w) {
  PartSummary sum;
  auto take = [&](uint64_t e) {
    sum.parity ^= e;
    if (e != 0) {
      sum.before = sum.cur;
      sum.before_base = sum.cur_base;
      sum.cur = e;
      sum.cur_base = w.base;
    }
  };
  for (size_t k = from; k < to; ++k) {
    const uint8_t* p = spans[k].data;
    size_t left = spans[k].length;
    for (; left >= 64; p += 64, left -= 64, w.base += 64) take(NextEdges(w, p, treshold, 64));
    if (left != 0) {
      uint8_t tail[64] = {};
      std::memcpy(tail, p, left);
      take(NextEdges(w, tail, treshold, static_cast<int>(left)));
      w.base += static_cast<int64_t>(left);
    }
  }
  return sum;
}

// The halves' state after the parts summarised in `parts` (in order), from the first sample.
void ApplySummaries(const std::vector<PartSummary>& parts, size_t count, const UnitTable& units,
                    Halves& st) {
  uint64_t parity = 0;
  for (size_t k = 0; k < count; ++k) parity ^= parts[k].parity;
  // The last crossing, and the one before it (0: the first sample).
  int64_t last = -1, prior = 0;
  for (size_t k = count; k-- > 0 && last < 0;) {
    const PartSummary& p = parts[k];
    if (p.cur == 0) continue;
    const int top = TopBit(p.cur);
    last = p.cur_base + top;
    const uint64_t rest = p.cur & ~(uint64_t{1} << top);
    if (rest != 0) {
      prior = p.cur_base + TopBit(rest);
    } else if (p.before != 0) {
      prior = p.before_base + TopBit(p.before);
    } else {
      for (size_t j = k; j-- > 0;) {
        if (parts[j].cur == 0) continue;
        prior = parts[j].cur_base + TopBit(parts[j].cur);
        break;
      }
    }
  }
  if (last < 0) return;  // no crossing: the first half runs on from sample 0
  st.last = last;
  st.pending = BitCount(parity) & 1;
  st.first = units(last - prior);
}

// The samples end the last half; a pulse without its second half gets a second half of none.
ScanEnd EndWalk(const Walk& w, const UnitTable& units, Piece& piece, TapWriter& tap) {
  ScanEnd end;
  end.cur = static_cast<int32_t>(w.base);
  const int64_t u = units(w.base - w.st.last);
  const int64_t l = w.st.pending != 0 ? w.st.first + u : u + units(0);
  end.last = w.st.pending != 0 ? static_cast<int32_t>(w.st.last) : end.cur;
  end.len = l;
  PutPulse(piece, l, tap);
  Flush(piece, tap);
  return end;
}

// Samplings of fewer samples are measured on one thread; longer ones on up to kMostThreads.
constexpr size_t kThreadsFrom = size_t{1} << 24;
constexpr size_t kMostThreads = 4;

// The class of the last sample of spans [0, to) as the walk reads it.
uint64_t ClassBefore(const std::vector<ByteSpan>& spans, size_t to, int32_t treshold, bool first_high) {
  size_t total = 0;
  for (size_t k = 0; k < to; ++k) total += spans[k].length;
  if (total == 1) return first_high ? 1 : 0;
  size_t k = to;
  while (spans[k - 1].length == 0) --k;
  uint8_t sample[64] = {};
  sample[0] = spans[k - 1].data[spans[k - 1].length - 1];
  return HighSampleMask64(sample, treshold) & 1;
}

}  // namespace

ScanEnd ScanPulsesInParts(const std::vector<ByteSpan>& spans, const std::vector<size_t>& starts,
                          int32_t treshold, bool first_high, int32_t rate, TapWriter& tap) {
  const UnitTable units(rate);
  // Part k: spans [bounds[k], bounds[k + 1]); the first part from span 0.
  std::vector<size_t> bounds = {0};
  for (size_t at : starts)
    if (at > bounds.back() && at < spans.size()) bounds.push_back(at);
  bounds.push_back(spans.size());
  const size_t parts = bounds.size() - 1;
  if (parts == 1) {
    Piece piece;
    Walk w = StartWalk(first_high);
    WalkSpans(spans, 0, spans.size(), treshold, units, w, piece, tap);
    return EndWalk(w, units, piece, tap);
  }
  // Where each part starts, its classes alone.
  std::vector<Walk> starts_of(parts);
  starts_of[0] = StartWalk(first_high);
  int64_t base = 0;
  for (size_t k = 1; k < parts; ++k) {
    for (size_t j = bounds[k - 1]; j < bounds[k]; ++j) base += static_cast<int64_t>(spans[j].length);
    starts_of[k].prev = ClassBefore(spans, bounds[k], treshold, first_high);
    starts_of[k].base = base;
  }
  // Every part but the last is summarised, all at once; then every part is measured, all at
  // once, from the state the summaries before it give. The parts after the first keep their
  // pulse bytes in memory; they follow the first part's in order at the end.
  std::vector<PartSummary> summaries(parts);
  ParallelFor(parts - 1, parts, [&](size_t k) {
    summaries[k] = SummarizeSpans(spans, bounds[k], bounds[k + 1], treshold, starts_of[k]);
  });
  std::vector<TapWriter> later(parts);
  ScanEnd end;
  ParallelFor(parts, parts, [&](size_t k) {
    if (k == 0) {
      Piece piece;
      Walk w = starts_of[0];
      WalkSpans(spans, bounds[0], bounds[1], treshold, units, w, piece, tap);
      Flush(piece, tap);
      return;
    }
    TapWriter& out = later[k];
    out.mode = TapMode::kHold;
    size_t samples = 0;
    for (size_t j = bounds[k]; j < bounds[k + 1]; ++j) samples += spans[j].length;
    out.held.reserve(samples / 2 + kTapBufLen);  // at most a pulse per two samples, but zeros
    Walk w = starts_of[k];
    ApplySummaries(summaries, k, units, w.st);
    Piece piece;
    WalkSpans(spans, bounds[k], bounds[k + 1], treshold, units, w, piece, out);
    if (k + 1 == parts) end = EndWalk(w, units, piece, out);
    Flush(piece, out);
    FlushTapBuffer(out);
  });
  for (size_t k = 1; k < parts; ++k) PutTapBytes(tap, later[k].held.data(), later[k].held.size());
  return end;
}

ScanEnd ScanPulses(const std::vector<ByteSpan>& spans, int32_t treshold, bool first_high,
                   int32_t rate, TapWriter& tap) {
  size_t total = 0;
  for (const ByteSpan& s : spans) total += s.length;
  const size_t threads = std::min<size_t>(kMostThreads, std::thread::hardware_concurrency());
  if (total < kThreadsFrom || threads < 2) return ScanPulsesInParts(spans, {}, treshold, first_high, rate, tap);
  // Parts of about the same size: a span is cut at a multiple of the block size (which
  // measures the same) where a part ends within it.
  std::vector<ByteSpan> cut;
  std::vector<size_t> starts;
  const size_t share = total / threads;
  size_t seen = 0;
  for (const ByteSpan& s : spans) {
    ByteSpan rest = s;
    while (starts.size() + 1 < threads && seen + rest.length > share * (starts.size() + 1)) {
      const size_t at = (share * (starts.size() + 1) - seen) / kBlock * kBlock;
      if (at != 0) cut.push_back({rest.data, at});
      starts.push_back(cut.size());
      rest = {rest.data + at, rest.length - at};
      seen += at;
    }
    cut.push_back(rest);
    seen += rest.length;
  }
  return ScanPulsesInParts(cut, starts, treshold, first_high, rate, tap);
}

}  // namespace pulsein
