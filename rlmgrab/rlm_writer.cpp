/*
 * Turns the decoded record in g into image blocks appended to g.ofh. Each data block is a
 * fixed-size header built in a local buffer, then g.pos bytes of g.data. The image header must be
 * written first, and a chain's blocks between group start and end.
 */
#include "rlmgrab/rlm_writer.h"
#include "shared/byte_fields.h"

#include <cstring>


namespace rlmgrab {

int32_t Clamp16(double v) {
  // The negated test also turns NaN into 0; v <= 0 would let it reach the cast.
  if (!(v > 0)) return 0;
  if (v >= 65535) return 65535;
  return static_cast<int32_t>(v);
}

namespace {
// The pause of the record in whole milliseconds.
int32_t PauseMs(const Grab& g) { return Clamp16(g.pause / 3500); }
}  // namespace

void WriteImageHeader(Grab& g) {
  const uint8_t head[15] = {'R', 'i', 'l', 'm', 'a', 'r', '!', 0x1A, 1, 13,
                            0x33, 0x01, 0x00, 0x1C, 0x01};
  g.ofh.Write(head, sizeof head);
}

void SaveROMData(Grab& g) {
  uint8_t b[41];
  b[0] = 0x16;
  // The length excludes the id and its own four bytes: 41 - 5 = 0x24, so 100 data bytes give 136.
  Put4(b + 1, 0x24 + g.pos);
  uint8_t* f = b + 1;
  Put2(f + 0x04, 616);
  Put2(f + 0x06, Clamp16(g.lst_pilot));
  Put2(f + 0x08, 1176);
  Put2(f + 0x0A, 896);
  Put2(f + 0x0C, 616);
  Put2(f + 0x0E, 896);
  Put2(f + 0x10, 896);
  Put2(f + 0x12, 616);
  Put1(f + 0x14, 1);
  Put2(f + 0x15, 1176);
  Put2(f + 0x17, 896);
  Put2(f + 0x19, 1176);
  Put2(f + 0x1B, 616);
  Put2(f + 0x1D, 616);
  Put2(f + 0x1F, Clamp16(g.trailing));
  Put1(f + 0x21, 8);
  Put1(f + 0x22, 0);
  Put2(f + 0x23, PauseMs(g));
  Put3(f + 0x25, g.pos);
  g.ofh.Write(b, sizeof b);
  g.ofh.Write(g.data.data(), static_cast<size_t>(g.pos));
}

void SaveTurboTapeData(Grab& g, uint8_t pilotchar, int32_t bit0, int32_t bit1, int32_t endian,
                       int32_t trailing, uint8_t tbyte, uint8_t addbit) {
  uint8_t b[23];
  b[0] = 0x17;
  Put4(b + 1, 0x12 + g.pos);
  uint8_t* f = b + 1;
  // Integer halving drops an odd T-state: 295 is stored as 147.
  Put2(f + 0x04, bit0 / 2);
  Put2(f + 0x06, bit1 / 2);
  Put1(f + 0x08, addbit);
  Put2(f + 0x09, Clamp16(g.lst_pilot));
  Put1(f + 0x0B, pilotchar);
  Put1(f + 0x0C, 8);
  Put1(f + 0x0D, endian);
  Put2(f + 0x0E, Clamp16(trailing));
  Put1(f + 0x10, tbyte);
  Put2(f + 0x11, PauseMs(g));
  Put3(f + 0x13, g.pos);
  g.ofh.Write(b, sizeof b);
  g.ofh.Write(g.data.data(), static_cast<size_t>(g.pos));
}

void SaveGroupStart(Grab& g) {
  static const char kName[] = "Mastertronic Block";
  uint8_t b[20];
  b[0] = 0x21;
  b[1] = 18;
  // Copies the 18 characters b[1] announces, without the terminating null.
  std::memcpy(b + 2, kName, 18);
  g.ofh.Write(b, sizeof b);
}

void SaveGroupEnd(Grab& g) {
  const uint8_t b = 0x22;
  g.ofh.Write(&b, 1);
}

}  // namespace rlmgrab
