#include "rlmgrab/turbo_loaders.h"

#include "rlmgrab/auto_families.h"
#include "rlmgrab/turbo_fast.h"
#include "rlmgrab/wave_stream.h"
#include "shared/formats/block_checksum.h"
#include "shared/formats/byte_fields.h"

namespace rlmgrab {

namespace {
// A bit is 1 when its wave is longer than halfway between the 0 and the 1 wave.
void SetBitTreshold(Grab& g, int32_t bit0, int32_t bit1) { g.bittresh = bit0 + (bit1 - bit0) / 2; }
}  // namespace

int GetTurboTapeBit(Grab& g, int32_t wav, int32_t bit0, int32_t bit1) {
  (void)bit0;
  if (wav > 2 * bit1) g.overflow = 1;
  return wav > g.bittresh ? 1 : 0;
}

void PassOver(Grab& g, int32_t end) {
  if (!FastPassOver(g, end)) PassOverByRule(g, end);
}

void PassOverByRule(Grab& g, int32_t end) {
  while (g.cur < end) g.pause += GetWave(g);
}

namespace {

// The `addbit` additional bits before a byte, the last one kept in g.addbit_value; false when
// the stream ends in them.
bool ReadAdditionalBits(Grab& g, int32_t bit0, int32_t bit1, int32_t addbit) {
  for (int32_t i = 0; i < addbit; ++i) {
    g.addbit_value = static_cast<uint8_t>(GetTurboTapeBit(g, GetWave(g), bit0, bit1));
    if (!g.dataleft) return false;
  }
  return true;
}

// The eight data bits of a byte, one wave each, their waves added to *len; 0 when the stream
// ends in them. With lookover the waves after a gap are not read.
uint8_t ReadDataBitsByRule(Grab& g, int32_t bit0, int32_t bit1, int32_t* len, int32_t endian,
                           int32_t lookover) {
  uint8_t byte = 0;
  const uint8_t one = endian ? 1 : 0x80;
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

}  // namespace

uint8_t GetTurboTapeByte(Grab& g, int32_t bit0, int32_t bit1, int32_t* len, int32_t endian,
                         int32_t lookover, int32_t addbit) {
  if (!ReadAdditionalBits(g, bit0, bit1, addbit)) return 0;
  *len = 0;
  uint8_t byte = 0;
  if (FastTurboByte(g, bit1, len, endian, lookover, &byte)) return byte;
  return ReadDataBitsByRule(g, bit0, bit1, len, endian, lookover);
}

uint8_t ReadTurboByteByRule(Grab& g, int32_t bit0, int32_t bit1, int32_t* len, int32_t endian,
                            int32_t lookover, int32_t addbit) {
  if (!ReadAdditionalBits(g, bit0, bit1, addbit)) return 0;
  *len = 0;
  return ReadDataBitsByRule(g, bit0, bit1, len, endian, lookover);
}

namespace {

// A turbo byte's reader: GetTurboTapeByte for the loaders, ReadTurboByteByRule for the rules.
using ByteReader = uint8_t (*)(Grab& g, int32_t bit0, int32_t bit1, int32_t* len, int32_t endian,
                               int32_t lookover, int32_t addbit);

// One step of the slide (SlideStepByRule), its byte read by `Read`.
template <ByteReader Read>
SlideStep Slide(Grab& g, uint8_t pilotbyte, int32_t bit0, int32_t bit1, int32_t endian,
                int32_t addbit) {
  const int32_t start = g.cur;
  int32_t len = 0;
  const uint8_t b = Read(g, bit0, bit1, &len, endian, 0, addbit);
  if (!g.dataleft) return SlideStep::kEnded;
  if (b == pilotbyte && !(addbit && g.addbit_value == 0)) return SlideStep::kLeadIn;
  g.cur = start;
  g.pause += GetWave(g);
  return g.dataleft ? SlideStep::kMovedOn : SlideStep::kEndedMoving;
}

// One byte of a byte run (ReadRunByteByRule), read by `Read`.
template <ByteReader Read>
void RunByte(Grab& g, int32_t bit0, int32_t bit1, int32_t* len, int32_t endian, double* total,
             int32_t addbit) {
  const uint8_t b = Read(g, bit0, bit1, len, endian, 1, addbit);
  StoreByte(g, b);
  g.run_byte = b;
  g.run_sum += b;
  *total += *len;
}

}  // namespace

SlideStep SlideStepByRule(Grab& g, uint8_t pilotbyte, int32_t bit0, int32_t bit1, int32_t endian,
                          int32_t addbit) {
  return Slide<ReadTurboByteByRule>(g, pilotbyte, bit0, bit1, endian, addbit);
}

void ReadRunByteByRule(Grab& g, int32_t bit0, int32_t bit1, int32_t* len, int32_t endian,
                       double* total, int32_t addbit) {
  RunByte<ReadTurboByteByRule>(g, bit0, bit1, len, endian, total, addbit);
}

int GetTurboTapePilot(Grab& g, uint8_t pilotbyte, uint8_t syncbyte, int32_t bit0, int32_t bit1,
                      int32_t endian, int32_t addbit, int32_t min) {
  SetBitTreshold(g, bit0, bit1);
  int32_t len = 0;
  // Byte synchronisation: slide over the signal one wave at a time until a lead-in byte.
  int32_t start = g.cur;
  for (;;) {
    FastSlide(g, pilotbyte, bit1, endian, addbit);
    start = g.cur;
    const SlideStep step = Slide<GetTurboTapeByte>(g, pilotbyte, bit0, bit1, endian, addbit);
    if (step == SlideStep::kEndedMoving) return 0;
    if (step != SlideStep::kMovedOn) break;
  }
  uint8_t b = 0;
  if (g.dataleft) {
    g.pilot = 1;
    for (;;) {
      g.pilot += FastLeadIn(g, pilotbyte, bit1, endian, addbit);
      b = GetTurboTapeByte(g, bit0, bit1, &len, endian, 0, addbit);
      if (b != pilotbyte || (addbit && g.addbit_value == 0) || !g.dataleft) break;
      g.pilot++;
    }
    g.sync_read = b;
    if (g.dataleft && !(addbit && g.addbit_value == 0) && b == syncbyte && g.pilot >= min) {
      g.lead_start = start;
      return 1;
    }
  }
  // A rejected lead-in, or the signal the input ended in, is gap: measure it again.
  const int32_t end = g.cur;
  g.cur = start;
  PassOver(g, end);
  return 0;
}

int32_t GetNumberOfTurboTapeBytes(Grab& g, int32_t count, int32_t bit0, int32_t bit1,
                                  int32_t* len, int32_t endian, double* total, int32_t addbit) {
  SetBitTreshold(g, bit0, bit1);
  g.overflow = 0;
  int32_t unused_len = 0;
  const bool lengths = len != nullptr || total != nullptr;
  if (!len) len = &unused_len;
  double sum = total ? *total : 0;  // added up here, stored once
  int32_t n = FastByteRun(g, count, bit1, len, endian, &sum, addbit, lengths);
  for (; n < count && !g.overflow; ++n) {
    RunByte<GetTurboTapeByte>(g, bit0, bit1, len, endian, &sum, addbit);
    if (!g.dataleft) break;
  }
  if (total) *total = sum;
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
  return GetNumberOfTurboTapeBytes(g, count, t.bit0, t.bit1, nullptr, 1, nullptr, 0);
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

// The sequence of ReadSequence, then an id byte that must not be 0. False when either does not
// match or the stream ends; the waves read are then gap (added to g.pause).
bool SequenceAndId(Grab& g, Ticks t, int first, int step, int count) {
  double total = 0;
  bool ok = ReadSequence(g, t, first, step, count, &total);
  if (ok) {
    const uint8_t id = ReadByte(g, t, &total);
    StoreByte(g, id);
    ok = id != 0 && g.dataleft;
  }
  if (!ok) g.pause += total;
  return ok;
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
  BeginRecord(g, 0x64);
  if (!SequenceAndId(g, t, 0x65, 1, 0xFF - 0x65 + 1)) return 0;
  return HeaderAndData(g, t, 10, 157, 1);
}

int GetZoidsData(Grab& g) {
  const Ticks t{kSttBit0, kSttBit1};
  BeginRecord(g, 0x09);
  if (!SequenceAndId(g, t, 8, -1, 8)) return 0;
  return HeaderAndData(g, t, 4, 10, 0);
}

BlockLine SttLine(const Grab& g, const Loader&) {
  if (g.turboid != 0) return {"Head:" + GetName(g, 15, 16)};
  return {kNoNameField, GetCheckSum(g, 10)};
}

void SelectZoids(GrabSettings& s, int32_t) {
  s.chosen[kZoids] = 1;
  s.chosen[k180] = 1;
}

bool ZoidsYieldsTo(const Found& other) {
  // The header's 16-byte name at data[15, 31), all printable.
  if (other.type != kStt || other.states.turboid == 0 || other.rec.pos < 31) return false;
  for (int32_t n = 15; n < 31; ++n)
    if (other.rec.data[n] < 0x20 || other.rec.data[n] > 0x7E) return false;
  return true;
}

std::string CheckMark(const Grab& g, bool good) {
  if (g.utf8_marks) return good ? "\u221A" : "\u2219";
  return std::string(1, static_cast<char>(good ? 0xFB : 0xF9));
}

std::string GetCheckSum(const Grab& g, int32_t start) {
  if (g.pos <= 0) return CheckMark(g, false);
  // The bytes from start up to the check byte at pos - 1; none XOR to 0.
  const int32_t len = g.pos - start > 1 ? g.pos - start : 1;
  return CheckMark(g, ::GetCheckSum(g.data.data() + g.pos - len, len) == "OK");
}

}  // namespace rlmgrab
