#include "rlmflat/tap_blocks.h"

#include <algorithm>
#include <cstring>

#include "shared/formats/byte_fields.h"
#include "shared/formats/c64_blocks.h"

namespace rlmflat {

namespace {

// Collects the pulse bytes of a block and hands them to the writer in large pieces, so that the
// writer's counters move once per piece instead of once per pulse. Flush before the block ends.
class Batch {
 public:
  explicit Batch(TapWriter& tap) : tap_(tap) {}
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  void Byte(uint8_t b) {
    if (n_ == kSize) Flush();
    buf_[n_++] = b;
  }
  void Repeat(uint8_t b, size_t count) {
    while (count != 0) {
      if (n_ == kSize) Flush();
      const size_t k = std::min(count, kSize - n_);
      std::memset(buf_ + n_, b, k);
      n_ += k;
      count -= k;
    }
  }
  // The bytes of one pulse of `len` TAP units (TapBytesOf).
  void Wave(int32_t len) {
    const TapPulseBytes pulse = TapBytesOf(len);
    if (pulse.count == 1)
      Byte(pulse.value);
    else
      Repeat(pulse.value, static_cast<size_t>(pulse.count));
  }
  // The two pulses of a bit of a block 0x16, leaving out those that are 0.
  void Pair(int32_t first, int32_t second) {
    if (first != 0) Wave(first);
    if (second != 0) Wave(second);
  }
  void Pause(int32_t ms) {
    int32_t units = ms * kUnitsPerMs;
    while (units > kTapZeroUnits) {
      Wave(0);
      units -= kTapZeroUnits;
    }
    if (units > 255) units = 0;
    Wave(units);
  }
  // Appends the bytes of a pulse pair made by PairBytes.
  void Put(const struct PairBytes& s);
  // Appends the `n` bytes at `b`, copying a fixed 32 bytes: `b` must hold 32 readable bytes
  // and `n` be at most 32.
  void Put32(const uint8_t* b, size_t n) {
    if (kSize - n_ < 32) Flush();
    std::memcpy(buf_ + n_, b, 32);
    n_ += n;
  }
  // Appends the table entry of each of the `count` bytes at `data`, or of the value `v`.
  void PutEntries(const struct ByteTable& table, const uint8_t* data, uint32_t count);
  void PutEntry(const struct ByteTable& table, uint8_t v);
  void Flush() {
    PutTapBytes(tap_, buf_, n_);
    n_ = 0;
  }

 private:
  static constexpr size_t kSize = 1 << 16;
  TapWriter& tap_;
  size_t n_ = 0;
  uint8_t buf_[kSize];
};

// The bytes a pulse pair (Batch::Pair) stands for, worked out once per block. The pulses come
// from 16-bit fields, at most 4611 units, so a pulse is at most one byte and a pair two; the
// room for eight keeps the copy a fixed size.
struct PairBytes {
  uint8_t b[8] = {};
  size_t n = 0;
  PairBytes() = default;
  PairBytes(int32_t first, int32_t second) {
    if (first != 0) Add(first);
    if (second != 0) Add(second);
  }
  // Appends the bytes of one pulse (TapBytesOf); a pulse of 0 units is one 0 byte.
  void Add(int32_t len) {
    const TapPulseBytes pulse = TapBytesOf(len);
    for (int64_t i = 0; i < pulse.count; ++i) b[n++] = pulse.value;
  }
};

void Batch::Put(const PairBytes& s) {
  if (kSize - n_ < sizeof s.b) Flush();
  std::memcpy(buf_ + n_, s.b, sizeof s.b);
  n_ += s.n;
}

// The pulse values of a block 0x16 in TAP units.
struct RomPulses {
  int32_t pilotwave, sync1, sync2, zero1, zero2, one1, one2;
  int32_t finishbyte1, finishbyte2, finishdata1, finishdata2, trailingwave;
};

// The fields of a block 0x17 that WriteTurboByte needs, pulses in TAP units.
struct TurboBits {
  int32_t zero, one;
  uint8_t additional, endian;
};

// The bytes of the two bit values of a block 0x17, each a single pulse (0 units included).
struct TurboBytes {
  PairBytes zero, one;
  explicit TurboBytes(const TurboBits& t) {
    zero.Add(t.zero);
    one.Add(t.one);
  }
};

void WriteTurboByte(Batch& out, const TurboBits& t, const TurboBytes& tb, uint8_t data,
                    uint8_t bits) {
  const int n = t.additional & 3;
  const int32_t extra = (t.additional & 8) ? t.one : t.zero;
  if (n != 0 && !(t.additional & 4))
    for (int i = 0; i < n; ++i) out.Wave(extra);
  for (; bits != 0; --bits) out.Put(NextBit(data, t.endian) ? tb.one : tb.zero);
  if (n != 0 && (t.additional & 4))
    for (int i = 0; i < n; ++i) out.Wave(extra);
}

// The pulse bytes of every byte value as one whole byte of a block sends it, so that a long
// block copies one table entry per data byte instead of working out each pulse. Building the
// table costs about as much as sending a few hundred bytes the long way, so short blocks do
// without it.
inline constexpr uint32_t kTableFrom = 512;

struct ByteTable {
  // Entry v: the pulse bytes of the value v, at most 20 (8 bits, the check bit and the marker
  // of a block 0x16, each at most two bytes), padded to 32 so that entries are copied whole.
  alignas(32) uint8_t b[256][32];
  uint8_t n[256];
};

// Collects what one call of a byte writer appends into a table entry, in place of the
// writer's batch. A pair is copied as its 8 bytes: with at most 18 bytes before the copy, it
// stays within the entry.
class EntryBatch {
 public:
  EntryBatch(ByteTable& t, int v) : b_(t.b[v]), n_(t.n[v]) { n_ = 0; }
  void Put(const PairBytes& s) {
    std::memcpy(b_ + n_, s.b, sizeof s.b);
    n_ = static_cast<uint8_t>(n_ + s.n);
  }
  void Byte(uint8_t b) { b_[n_++] = b; }
  // The bytes of the 4 bits `x` of a NibbleBytes table, copied as their 8 bytes (at most 8
  // bytes come before them).
  void Nibble(const struct NibbleBytes& nb, int x);

 private:
  uint8_t* b_;
  uint8_t& n_;
};

// The pulse bytes of the 4 bits of every value 0 to 15, in a block's bit order (`endian` 0:
// bit 0 of the value first, else bit 3 first), each bit one of two pulse pairs of at most two
// bytes. The bits of a whole byte are those of its two halves, the half sent first first.
struct NibbleBytes {
  uint8_t b[16][16];
  uint8_t n[16];
  NibbleBytes(const PairBytes& one, const PairBytes& zero, uint8_t endian) {
    for (int x = 0; x < 16; ++x) {
      // The 4 bits lie where NextBit takes them first.
      uint8_t byte = static_cast<uint8_t>(endian == 0 ? x : x << 4);
      size_t len = 0;
      for (int i = 0; i < 4; ++i) {
        const PairBytes& p = NextBit(byte, endian) ? one : zero;
        std::memcpy(b[x] + len, p.b, sizeof p.b);
        len += p.n;
      }
      n[x] = static_cast<uint8_t>(len);
    }
  }
  // The halves of `v` in the order they are sent.
  static int First(int v, uint8_t endian) { return endian == 0 ? v & 15 : v >> 4; }
  static int Second(int v, uint8_t endian) { return endian == 0 ? v >> 4 : v & 15; }
};

void EntryBatch::Nibble(const NibbleBytes& nb, int x) {
  std::memcpy(b_ + n_, nb.b[x], 8);
  n_ = static_cast<uint8_t>(n_ + nb.n[x]);
}

// The byte of one pulse of a 16-bit field's TAP value (at most 4611 units): Batch::Wave
// writes such a pulse as exactly one byte, its value up to 255 units and 0 above.
uint8_t WaveByte(int32_t len) { return len <= 255 ? static_cast<uint8_t>(len) : 0; }

// A whole byte (8 bits, not the last data byte) of a block 0x16: its bits, the check bit
// unless `xortype` is 0xFF, and the marker between bytes.
void WriteRomByte(Batch& out, uint8_t data_byte, uint8_t xortype, uint8_t endian,
                  const PairBytes& one, const PairBytes& zero, const PairBytes& finishbyte) {
  uint8_t xorvalue = xortype;
  for (int numbits = 8; numbits != 0; --numbits) {
    const uint8_t bit = static_cast<uint8_t>(NextBit(data_byte, endian));
    xorvalue ^= bit;
    out.Put(bit ? one : zero);
  }
  if (xortype != 0xFF) out.Put(xorvalue != 0 ? one : zero);
  out.Put(finishbyte);
}

// The table of the whole bytes of a block 0x16, as WriteRomByte sends them: the check bit is
// `xortype` with its bit 0 flipped once for every 1 bit sent.
void BuildRomTable(ByteTable& table, uint8_t xortype, uint8_t endian, const PairBytes& one,
                   const PairBytes& zero, const PairBytes& finishbyte) {
  const NibbleBytes nb(one, zero, endian);
  for (int v = 0; v < 256; ++v) {
    EntryBatch out(table, v);
    out.Nibble(nb, NibbleBytes::First(v, endian));
    out.Nibble(nb, NibbleBytes::Second(v, endian));
    if (xortype != 0xFF) {
      const uint8_t xorvalue = static_cast<uint8_t>(xortype ^ (__builtin_popcount(v) & 1));
      out.Put(xorvalue != 0 ? one : zero);
    }
    out.Put(finishbyte);
  }
}

// The table of the whole bytes (8 bits) of a block 0x17 with their additional bits, as
// WriteTurboByte sends them; every pulse comes from a 16-bit field and so is one byte.
void BuildTurboTable(ByteTable& table, const TurboBits& t, const TurboBytes& tb) {
  const NibbleBytes nb(tb.one, tb.zero, t.endian);
  const int n = t.additional & 3;
  const uint8_t extra = WaveByte((t.additional & 8) ? t.one : t.zero);
  for (int v = 0; v < 256; ++v) {
    EntryBatch out(table, v);
    if (n != 0 && !(t.additional & 4))
      for (int i = 0; i < n; ++i) out.Byte(extra);
    out.Nibble(nb, NibbleBytes::First(v, t.endian));
    out.Nibble(nb, NibbleBytes::Second(v, t.endian));
    if (n != 0 && (t.additional & 4))
      for (int i = 0; i < n; ++i) out.Byte(extra);
  }
}

void Batch::PutEntries(const ByteTable& table, const uint8_t* data, uint32_t count) {
  size_t n = n_;
  for (uint32_t i = 0; i < count; ++i) {
    if (kSize - n < 32) {
      n_ = n;
      Flush();
      n = 0;
    }
    const uint8_t v = data[i];
    std::memcpy(buf_ + n, table.b[v], 32);
    n += table.n[v];
  }
  n_ = n;
}

void Batch::PutEntry(const ByteTable& table, uint8_t v) { Put32(table.b[v], table.n[v]); }

}  // namespace

int32_t GetTAP(int32_t t) { return static_cast<int32_t>(t / kTStatesPerUnit); }

void WriteWave(TapWriter& tap, int32_t len) {
  Batch out(tap);
  out.Wave(len);
  out.Flush();
}

void WritePause(TapWriter& tap, int32_t ms) {
  Batch out(tap);
  out.Pause(ms);
  out.Flush();
}

bool ConvertRomBlock(TapWriter& tap, const uint8_t* body, uint64_t avail) {
  if (avail < c64rom::kData) return false;
  const C64RomFields f = ReadC64Rom(body, avail);
  if (f.data_avail < f.datalen) return false;
  const RomPulses p{GetTAP(f.pilotwave),    GetTAP(f.sync1),       GetTAP(f.sync2),
                    GetTAP(f.zero1),        GetTAP(f.zero2),       GetTAP(f.one1),
                    GetTAP(f.one2),         GetTAP(f.finishbyte1), GetTAP(f.finishbyte2),
                    GetTAP(f.finishdata1),  GetTAP(f.finishdata2), GetTAP(f.trailingwave)};

  const PairBytes one(p.one1, p.one2), zero(p.zero1, p.zero2);
  const PairBytes finishbyte(p.finishbyte1, p.finishbyte2);
  const PairBytes finishdata(p.finishdata1, p.finishdata2);
  Batch out(tap);
  out.Repeat(WaveByte(p.pilotwave), f.pilotlen);
  out.Pair(p.sync1, p.sync2);
  // Every byte but the last is sent whole; the last one below, with its own bit count.
  const uint32_t whole = f.datalen != 0 ? f.datalen - 1 : 0;
  if (whole >= kTableFrom) {
    ByteTable table;
    BuildRomTable(table, f.xortype, f.endian, one, zero, finishbyte);
    out.PutEntries(table, f.data, whole);
  } else {
    for (uint32_t datapos = 0; datapos < whole; ++datapos)
      WriteRomByte(out, f.data[datapos], f.xortype, f.endian, one, zero, finishbyte);
  }
  if (f.datalen != 0) {
    uint8_t data_byte = f.data[whole];
    uint8_t xorvalue = f.xortype;
    for (uint8_t numbits = f.usedbits; numbits != 0; --numbits) {
      const uint8_t bit = static_cast<uint8_t>(NextBit(data_byte, f.endian));
      xorvalue ^= bit;
      out.Put(bit ? one : zero);
    }
    if (f.xortype != 0xFF) out.Put(xorvalue != 0 ? one : zero);
    out.Put(finishdata);
  }
  out.Repeat(WaveByte(p.trailingwave), f.trailinglen);
  if (f.pause != 0) out.Pause(f.pause);
  out.Flush();
  return true;
}

bool ConvertTurboBlock(TapWriter& tap, const uint8_t* body, uint64_t avail) {
  if (avail < c64turbo::kData) return false;
  const C64TurboFields f = ReadC64Turbo(body, avail);
  if (f.data_avail < f.datalen) return false;
  const TurboBits t{GetTAP(f.zero), GetTAP(f.one), f.additional, f.endian};
  const TurboBytes tb(t);

  Batch out(tap);
  // Every byte but the last data byte is sent whole (8 bits).
  const uint32_t whole = f.datalen != 0 ? f.datalen - 1 : 0;
  if (whole >= kTableFrom) {
    ByteTable table;
    BuildTurboTable(table, t, tb);
    for (int i = 0; i < f.leadinlen; ++i) out.PutEntry(table, f.leadinbyte);
    out.PutEntries(table, f.data, whole);
    WriteTurboByte(out, t, tb, f.data[whole], f.usedbits);
    for (int i = 0; i < f.trailinglen; ++i) out.PutEntry(table, f.trailingbyte);
  } else {
    for (int i = 0; i < f.leadinlen; ++i) WriteTurboByte(out, t, tb, f.leadinbyte, 8);
    for (uint32_t datapos = 0; datapos < f.datalen; ++datapos)
      WriteTurboByte(out, t, tb, f.data[datapos], datapos + 1 == f.datalen ? f.usedbits : 8);
    for (int i = 0; i < f.trailinglen; ++i) WriteTurboByte(out, t, tb, f.trailingbyte, 8);
  }
  if (f.pause != 0) out.Pause(f.pause);
  out.Flush();
  return true;
}

bool ConvertPauseBlock(TapWriter& tap, const uint8_t* body, uint64_t avail) {
  if (avail < 2) return false;
  WritePause(tap, Get2(body));
  return true;
}

}  // namespace rlmflat
