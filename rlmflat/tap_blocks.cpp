#include "rlmflat/tap_blocks.h"

#include "shared/c64_blocks.h"
#include "shared/helpers.h"

namespace rlmflat {

namespace {

// Writes the two pulses of a bit of a block 0x16, leaving out those that are 0.
void WritePair(TapWriter& tap, int32_t first, int32_t second) {
  if (first != 0) WriteWave(tap, first);
  if (second != 0) WriteWave(tap, second);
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

void WriteTurboByte(TapWriter& tap, const TurboBits& t, uint8_t data, uint8_t bits) {
  const int n = t.additional & 3;
  const int32_t extra = (t.additional & 8) ? t.one : t.zero;
  if (n != 0 && !(t.additional & 4))
    for (int i = 0; i < n; ++i) WriteWave(tap, extra);
  for (; bits != 0; --bits) WriteWave(tap, NextBit(data, t.endian) ? t.one : t.zero);
  if (n != 0 && (t.additional & 4))
    for (int i = 0; i < n; ++i) WriteWave(tap, extra);
}

}  // namespace

int32_t GetTAP(int32_t t) { return static_cast<int32_t>(t / kTStatesPerUnit); }

void WriteWave(TapWriter& tap, int32_t len) {
  if (len <= 255) {
    PutTapByte(tap, static_cast<uint8_t>(len));
    return;
  }
  int32_t zeros = len / kTapZeroUnits;
  if (zeros == 0) zeros = 1;
  for (int32_t i = 0; i < zeros; ++i) PutTapByte(tap, 0);
}

void WritePause(TapWriter& tap, int32_t ms) {
  int32_t units = ms * kUnitsPerMs;
  while (units > kTapZeroUnits) {
    WriteWave(tap, 0);
    units -= kTapZeroUnits;
  }
  if (units > 255) units = 0;
  WriteWave(tap, units);
}

bool ConvertRomBlock(TapWriter& tap, const uint8_t* body, uint64_t avail) {
  if (avail < c64rom::kData) return false;
  const C64RomFields f = ReadC64Rom(body, avail);
  if (f.data_avail < f.datalen) return false;
  const RomPulses p{GetTAP(f.pilotwave),    GetTAP(f.sync1),       GetTAP(f.sync2),
                    GetTAP(f.zero1),        GetTAP(f.zero2),       GetTAP(f.one1),
                    GetTAP(f.one2),         GetTAP(f.finishbyte1), GetTAP(f.finishbyte2),
                    GetTAP(f.finishdata1),  GetTAP(f.finishdata2), GetTAP(f.trailingwave)};

  for (int i = 0; i < f.pilotlen; ++i) WriteWave(tap, p.pilotwave);
  WritePair(tap, p.sync1, p.sync2);
  for (uint32_t datapos = 0; datapos < f.datalen; ++datapos) {
    const bool last = datapos + 1 == f.datalen;
    uint8_t data_byte = f.data[datapos];
    uint8_t xorvalue = f.xortype;
    for (uint8_t numbits = last ? f.usedbits : 8; numbits != 0; --numbits) {
      const uint8_t bit = NextBit(data_byte, f.endian);
      xorvalue ^= bit;
      if (bit)
        WritePair(tap, p.one1, p.one2);
      else
        WritePair(tap, p.zero1, p.zero2);
    }
    if (f.xortype != 0xFF) {
      if (xorvalue != 0)
        WritePair(tap, p.one1, p.one2);
      else
        WritePair(tap, p.zero1, p.zero2);
    }
    if (last)
      WritePair(tap, p.finishdata1, p.finishdata2);
    else
      WritePair(tap, p.finishbyte1, p.finishbyte2);
  }
  for (int i = 0; i < f.trailinglen; ++i) WriteWave(tap, p.trailingwave);
  if (f.pause != 0) WritePause(tap, f.pause);
  return true;
}

bool ConvertTurboBlock(TapWriter& tap, const uint8_t* body, uint64_t avail) {
  if (avail < c64turbo::kData) return false;
  const C64TurboFields f = ReadC64Turbo(body, avail);
  if (f.data_avail < f.datalen) return false;
  const TurboBits t{GetTAP(f.zero), GetTAP(f.one), f.additional, f.endian};

  for (int i = 0; i < f.leadinlen; ++i) WriteTurboByte(tap, t, f.leadinbyte, 8);
  for (uint32_t datapos = 0; datapos < f.datalen; ++datapos)
    WriteTurboByte(tap, t, f.data[datapos], datapos + 1 == f.datalen ? f.usedbits : 8);
  for (int i = 0; i < f.trailinglen; ++i) WriteTurboByte(tap, t, f.trailingbyte, 8);
  if (f.pause != 0) WritePause(tap, f.pause);
  return true;
}

bool ConvertPauseBlock(TapWriter& tap, const uint8_t* body, uint64_t avail) {
  if (avail < 2) return false;
  WritePause(tap, Get2(body));
  return true;
}

}  // namespace rlmflat
