// Field layouts of the two C64 block types of an RLM image (ROM type data 0x16, turbo tape type
// data 0x17): offsets from the first byte after the id byte, and readers that never leave the block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/formats/byte_fields.h"

// Block 0x16, C64 ROM type data.
namespace c64rom {
inline constexpr size_t kLength = 0x00;  // 4 bytes: bytes that follow this field
inline constexpr size_t kPilotWave = 0x04;
inline constexpr size_t kPilotLen = 0x06;
inline constexpr size_t kSync1 = 0x08;
inline constexpr size_t kSync2 = 0x0A;
inline constexpr size_t kZero1 = 0x0C;
inline constexpr size_t kZero2 = 0x0E;
inline constexpr size_t kOne1 = 0x10;
inline constexpr size_t kOne2 = 0x12;
inline constexpr size_t kXorType = 0x14;  // 1 byte; 0xFF: no check bit
inline constexpr size_t kFinishByte1 = 0x15;
inline constexpr size_t kFinishByte2 = 0x17;
inline constexpr size_t kFinishData1 = 0x19;
inline constexpr size_t kFinishData2 = 0x1B;
inline constexpr size_t kTrailingWave = 0x1D;
inline constexpr size_t kTrailingLen = 0x1F;
inline constexpr size_t kUsedBits = 0x21;  // 1 byte
inline constexpr size_t kEndian = 0x22;    // 1 byte; 0: least significant bit first
inline constexpr size_t kPause = 0x23;
inline constexpr size_t kDataLen = 0x25;  // 3 bytes
inline constexpr size_t kData = 0x28;
inline constexpr uint32_t kFixedPart = 0x24;  // bytes after the length field before the data
}  // namespace c64rom

// Block 0x17, C64 turbo tape type data.
namespace c64turbo {
inline constexpr size_t kLength = 0x00;
inline constexpr size_t kZero = 0x04;
inline constexpr size_t kOne = 0x06;
inline constexpr size_t kAdditional = 0x08;  // 1 byte: bits 0-1 count, bit 2 after, bit 3 value
inline constexpr size_t kLeadInLen = 0x09;
inline constexpr size_t kLeadInByte = 0x0B;  // 1 byte
inline constexpr size_t kUsedBits = 0x0C;    // 1 byte
inline constexpr size_t kEndian = 0x0D;      // 1 byte
inline constexpr size_t kTrailingLen = 0x0E;
inline constexpr size_t kTrailingByte = 0x10;  // 1 byte
inline constexpr size_t kPause = 0x11;
inline constexpr size_t kDataLen = 0x13;  // 3 bytes
inline constexpr size_t kData = 0x16;
inline constexpr uint32_t kFixedPart = 0x12;
}  // namespace c64turbo

// The fields of a block 0x16 as stored. Pulse values are T-states of one half pulse.
struct C64RomFields {
  uint32_t length = 0;
  uint16_t pilotwave = 0, pilotlen = 0, sync1 = 0, sync2 = 0;
  uint16_t zero1 = 0, zero2 = 0, one1 = 0, one2 = 0;
  uint8_t xortype = 0;
  uint16_t finishbyte1 = 0, finishbyte2 = 0, finishdata1 = 0, finishdata2 = 0;
  uint16_t trailingwave = 0, trailinglen = 0;
  uint8_t usedbits = 0, endian = 0;
  uint16_t pause = 0;
  uint32_t datalen = 0;          // as stored (may disagree with the block's length)
  const uint8_t* data = nullptr;  // first data byte (points into the block)
  uint32_t data_avail = 0;       // data bytes that really lie inside the block
};

// The fields of a block 0x17 as stored.
struct C64TurboFields {
  uint32_t length = 0;
  uint16_t zero = 0, one = 0;
  uint8_t additional = 0;
  uint16_t leadinlen = 0;
  uint8_t leadinbyte = 0, usedbits = 0, endian = 0;
  uint16_t trailinglen = 0;
  uint8_t trailingbyte = 0;
  uint16_t pause = 0;
  uint32_t datalen = 0;
  const uint8_t* data = nullptr;
  uint32_t data_avail = 0;
};

namespace c64detail {
// The `size`-byte (1 to 4) little-endian field at `at` of a body of `body_len` bytes; bytes
// outside the body read as 0.
inline uint32_t Field(const uint8_t* body, uint64_t body_len, size_t at, size_t size) {
  if (at + size <= body_len) return GetN(body + at, size);
  uint8_t held[4] = {};
  for (size_t i = 0; i < size && at + i < body_len; ++i) held[i] = body[at + i];
  return GetN(held, size);
}
inline uint32_t Avail(uint64_t body_len, size_t data_at, uint32_t datalen) {
  uint64_t in_block = body_len > data_at ? body_len - data_at : 0;
  return in_block < datalen ? static_cast<uint32_t>(in_block) : datalen;
}
}  // namespace c64detail

// Reads a block 0x16 whose body (the bytes after the id) is `body_len` bytes at `body`. Fields
// beyond the body read as 0; `data_avail` is min(datalen, data bytes inside the body).
// The result points into `body`, which must stay alive.
inline C64RomFields ReadC64Rom(const uint8_t* body, uint64_t body_len) {
  using c64detail::Field;
  C64RomFields f;
  f.length = Field(body, body_len, c64rom::kLength, 4);
  f.pilotwave = static_cast<uint16_t>(Field(body, body_len, c64rom::kPilotWave, 2));
  f.pilotlen = static_cast<uint16_t>(Field(body, body_len, c64rom::kPilotLen, 2));
  f.sync1 = static_cast<uint16_t>(Field(body, body_len, c64rom::kSync1, 2));
  f.sync2 = static_cast<uint16_t>(Field(body, body_len, c64rom::kSync2, 2));
  f.zero1 = static_cast<uint16_t>(Field(body, body_len, c64rom::kZero1, 2));
  f.zero2 = static_cast<uint16_t>(Field(body, body_len, c64rom::kZero2, 2));
  f.one1 = static_cast<uint16_t>(Field(body, body_len, c64rom::kOne1, 2));
  f.one2 = static_cast<uint16_t>(Field(body, body_len, c64rom::kOne2, 2));
  f.xortype = static_cast<uint8_t>(Field(body, body_len, c64rom::kXorType, 1));
  f.finishbyte1 = static_cast<uint16_t>(Field(body, body_len, c64rom::kFinishByte1, 2));
  f.finishbyte2 = static_cast<uint16_t>(Field(body, body_len, c64rom::kFinishByte2, 2));
  f.finishdata1 = static_cast<uint16_t>(Field(body, body_len, c64rom::kFinishData1, 2));
  f.finishdata2 = static_cast<uint16_t>(Field(body, body_len, c64rom::kFinishData2, 2));
  f.trailingwave = static_cast<uint16_t>(Field(body, body_len, c64rom::kTrailingWave, 2));
  f.trailinglen = static_cast<uint16_t>(Field(body, body_len, c64rom::kTrailingLen, 2));
  f.usedbits = static_cast<uint8_t>(Field(body, body_len, c64rom::kUsedBits, 1));
  f.endian = static_cast<uint8_t>(Field(body, body_len, c64rom::kEndian, 1));
  f.pause = static_cast<uint16_t>(Field(body, body_len, c64rom::kPause, 2));
  f.datalen = Field(body, body_len, c64rom::kDataLen, 3);
  f.data = body + c64rom::kData;
  f.data_avail = c64detail::Avail(body_len, c64rom::kData, f.datalen);
  return f;
}

// Reads a block 0x17 the same way as ReadC64Rom.
inline C64TurboFields ReadC64Turbo(const uint8_t* body, uint64_t body_len) {
  using c64detail::Field;
  C64TurboFields f;
  f.length = Field(body, body_len, c64turbo::kLength, 4);
  f.zero = static_cast<uint16_t>(Field(body, body_len, c64turbo::kZero, 2));
  f.one = static_cast<uint16_t>(Field(body, body_len, c64turbo::kOne, 2));
  f.additional = static_cast<uint8_t>(Field(body, body_len, c64turbo::kAdditional, 1));
  f.leadinlen = static_cast<uint16_t>(Field(body, body_len, c64turbo::kLeadInLen, 2));
  f.leadinbyte = static_cast<uint8_t>(Field(body, body_len, c64turbo::kLeadInByte, 1));
  f.usedbits = static_cast<uint8_t>(Field(body, body_len, c64turbo::kUsedBits, 1));
  f.endian = static_cast<uint8_t>(Field(body, body_len, c64turbo::kEndian, 1));
  f.trailinglen = static_cast<uint16_t>(Field(body, body_len, c64turbo::kTrailingLen, 2));
  f.trailingbyte = static_cast<uint8_t>(Field(body, body_len, c64turbo::kTrailingByte, 1));
  f.pause = static_cast<uint16_t>(Field(body, body_len, c64turbo::kPause, 2));
  f.datalen = Field(body, body_len, c64turbo::kDataLen, 3);
  f.data = body + c64turbo::kData;
  f.data_avail = c64detail::Avail(body_len, c64turbo::kData, f.datalen);
  return f;
}

// Takes the next bit of `byte` in a block's bit order (`endian` 0: least significant bit
// first, anything else: most significant first) and shifts it out within the 8 bits.
inline int NextBit(uint8_t& byte, uint8_t endian) {
  int bit;
  if (endian == 0) {
    bit = byte & 1;
    byte = static_cast<uint8_t>(byte >> 1);
  } else {
    bit = (byte >> 7) & 1;
    byte = static_cast<uint8_t>(byte << 1);
  }
  return bit;
}
