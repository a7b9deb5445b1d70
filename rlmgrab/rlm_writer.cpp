/*
 * Turns the decoded-block record into image bytes on g.ofh: a save function fills a block header
 * in a local buffer, id byte first, then writes it and the g.pos data bytes behind it. Output is
 * only appended, so calls must come in image order, with the image header first and a group's
 * start and end around its blocks.
 */
#include "rlmgrab/rlm_writer.h"

#include <cstring>
#include <vector>

#include "rlmgrab/rom_loader.h"
#include "shared/formats/byte_fields.h"
#include "shared/formats/c64_blocks.h"
#include "shared/formats/rlm_image.h"

namespace rlmgrab {

int32_t Clamp16(double v) {
  // Written as a negation so that NaN also gives 0; converting it to an integer would be
  // undefined. Fractions are dropped: PauseMs turns a g.pause of 8000 into 2.
  if (!(v > 0)) return 0;
  if (v >= 65535) return 65535;
  return static_cast<int32_t>(v);
}

namespace {
// The pause of the record in whole milliseconds.
int32_t PauseMs(const Grab& g) { return Clamp16(g.pause / 3500); }
}  // namespace

void WriteImageHeader(Grab& g) {
  // After the magic: revision 1.13, then the hardware-type block 0x33 with one entry.
  const uint8_t rest[7] = {1, 13, 0x33, 0x01, 0x00, 0x1C, 0x01};
  g.ofh.Write(kRlmMagic.data(), kRlmMagic.size());
  g.ofh.Write(rest, sizeof rest);
}

void SaveROMData(Grab& g) {
  // The ROM loader's nominal half waves.
  constexpr int32_t kShort = kRomShort / 2, kMedium = kRomMedium / 2, kLong = kRomLong / 2;
  // The buffer is not zeroed, so a header field without its Put would send indeterminate bytes to
  // the image.
  uint8_t b[1 + c64rom::kData];
  b[0] = 0x16;
  uint8_t* f = b + 1;
  Put4(f + c64rom::kLength, static_cast<int32_t>(c64rom::kFixedPart) + g.pos);
  Put2(f + c64rom::kPilotWave, kShort);
  Put2(f + c64rom::kPilotLen, Clamp16(g.lst_pilot));
  Put2(f + c64rom::kSync1, kLong);
  Put2(f + c64rom::kSync2, kMedium);
  // A 0 is short then medium and a 1 the reverse, matching the decoder, which reads a 1 when the
  // second wave is shorter.
  Put2(f + c64rom::kZero1, kShort);
  Put2(f + c64rom::kZero2, kMedium);
  Put2(f + c64rom::kOne1, kMedium);
  Put2(f + c64rom::kOne2, kShort);
  Put1(f + c64rom::kXorType, 1);
  Put2(f + c64rom::kFinishByte1, kLong);
  Put2(f + c64rom::kFinishByte2, kMedium);
  Put2(f + c64rom::kFinishData1, kLong);
  Put2(f + c64rom::kFinishData2, kShort);
  Put2(f + c64rom::kTrailingWave, kShort);
  Put2(f + c64rom::kTrailingLen, Clamp16(g.trailing));
  Put1(f + c64rom::kUsedBits, 8);
  Put1(f + c64rom::kEndian, 0);
  Put2(f + c64rom::kPause, PauseMs(g));
  Put3(f + c64rom::kDataLen, g.pos);
  g.ofh.Write(b, sizeof b);
  g.ofh.Write(g.data.data(), static_cast<size_t>(g.pos));
}

void SaveTurboTapeData(Grab& g, const TurboBlockFormat& format) {
  uint8_t b[1 + c64turbo::kData];
  b[0] = 0x17;
  uint8_t* f = b + 1;
  Put4(f + c64turbo::kLength, static_cast<int32_t>(c64turbo::kFixedPart) + g.pos);
  // Integer halving drops an odd T-state: a whole wave of 425 is stored as 212.
  Put2(f + c64turbo::kZero, format.bit0 / 2);
  Put2(f + c64turbo::kOne, format.bit1 / 2);
  Put1(f + c64turbo::kAdditional, format.additional);
  Put2(f + c64turbo::kLeadInLen, Clamp16(g.lst_pilot));
  Put1(f + c64turbo::kLeadInByte, format.lead_in_byte);
  Put1(f + c64turbo::kUsedBits, 8);
  Put1(f + c64turbo::kEndian, format.endian);
  Put2(f + c64turbo::kTrailingLen, Clamp16(format.trailing));
  Put1(f + c64turbo::kTrailingByte, format.trailing_byte);
  Put2(f + c64turbo::kPause, PauseMs(g));
  Put3(f + c64turbo::kDataLen, g.pos);
  g.ofh.Write(b, sizeof b);
  g.ofh.Write(g.data.data(), static_cast<size_t>(g.pos));
}

void SaveGroupStart(Grab& g, const char* name) {
  const size_t len = std::strlen(name);
  // The length is one byte and the name follows without its terminator. "Mastertronic Block" gives
  // 0x21, 18 and 18 characters; past 255 the stored length would no longer match the name.
  std::vector<uint8_t> b{0x21, static_cast<uint8_t>(len)};
  b.insert(b.end(), name, name + len);
  g.ofh.Write(b.data(), b.size());
}

void SaveGroupEnd(Grab& g) {
  const uint8_t b = 0x22;
  g.ofh.Write(&b, 1);
}

}  // namespace rlmgrab
