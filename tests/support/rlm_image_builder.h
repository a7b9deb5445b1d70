// Builds RLM tape images in code for tests: a header with its revision, then blocks appended by
// id and body bytes, with adders for the common block types.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Little-endian byte strings of 1 to 4 bytes.
std::string Le1(uint32_t n);
std::string Le2(uint32_t n);
std::string Le3(uint32_t n);
std::string Le4(uint32_t n);
// A string of the given byte values.
std::string ByteString(std::initializer_list<int> bytes);

// The flow-control blocks, id byte included, for images put together piece by piece: a relative
// jump (0x23), a loop start (0x24) and end (0x25), a call sequence of relative offsets (0x26) and
// its return (0x27).
std::string JumpBlock(int offset);
std::string LoopStartBlock(int count);
std::string LoopEndBlock();
std::string CallsBlock(std::initializer_list<int> offsets);
std::string ReturnBlock();

// Fields of a block 0x16; the defaults are the C64 ROM loader's timings.
struct C64RomParams {
  uint16_t pilotwave = 616, pilotlen = 0x6A00, sync1 = 1176, sync2 = 896;
  uint16_t zero1 = 616, zero2 = 896, one1 = 896, one2 = 616;
  uint8_t xortype = 1;
  uint16_t finishbyte1 = 1176, finishbyte2 = 896, finishdata1 = 1176, finishdata2 = 616;
  uint16_t trailingwave = 616, trailinglen = 0;
  uint8_t usedbits = 8, endian = 0;
  uint16_t pause = 0;
};

// Fields of a block 0x17; the defaults are the Standard Turbo Tape timings.
struct C64TurboParams {
  uint16_t zero = 426, one = 596;
  uint8_t additional = 0;
  uint16_t leadinlen = 256;
  uint8_t leadinbyte = 2, usedbits = 8, endian = 1;
  uint16_t trailinglen = 0;
  uint8_t trailingbyte = 0;
  uint16_t pause = 0;
};

class RlmImageBuilder {
 public:
  // An image of revision major.minor; `marker` is byte 7 (0x1A as written by the suite).
  explicit RlmImageBuilder(int major = 1, int minor = 13, int marker = 0x1A);

  // Appends the id byte and `body` as they are.
  RlmImageBuilder& Block(int id, const std::string& body);
  // Appends raw bytes (for damaged images).
  RlmImageBuilder& Raw(const std::string& bytes);

  RlmImageBuilder& Standard(uint16_t pause, const std::string& data);  // 0x10
  RlmImageBuilder& PureTone(uint16_t pulse, uint16_t count);           // 0x12
  RlmImageBuilder& Pause(uint16_t ms);                                  // 0x20
  RlmImageBuilder& Group(const std::string& name);                      // 0x21
  RlmImageBuilder& GroupEnd();                                          // 0x22
  RlmImageBuilder& Description(const std::string& text);                // 0x30
  RlmImageBuilder& Message(uint8_t seconds, const std::string& text);   // 0x31
  // 0x32 with (text id, text) entries.
  RlmImageBuilder& ArchiveInfo(const std::vector<std::pair<int, std::string>>& entries);
  // 0x33 with (type, id, value) entries.
  RlmImageBuilder& HardwareInfo(const std::vector<std::vector<int>>& entries);
  // 0x35 with a 16-character kind (filled with blanks) and custom data.
  RlmImageBuilder& CustomInfo(const std::string& kind, const std::string& data);
  // A block of an id outside the catalogue: its 32-bit length, then `body`.
  RlmImageBuilder& Unknown(int id, const std::string& body);
  RlmImageBuilder& C64Rom(const C64RomParams& p, const std::string& data);      // 0x16
  RlmImageBuilder& C64Turbo(const C64TurboParams& p, const std::string& data);  // 0x17

  // The whole file.
  const std::string& str() const { return bytes_; }
  std::vector<uint8_t> bytes() const { return {bytes_.begin(), bytes_.end()}; }
  // Writes the file (tests: WriteFileBytes).
  void Write(const std::string& path) const;

 private:
  std::string bytes_;
};

// A ZX Spectrum header block's data (flag 0, file type, 10-character name, lengths, checksum).
std::string ZxHeaderData(int type, const std::string& name, uint16_t length = 0,
                         uint16_t param1 = 0, uint16_t param2 = 0x8000);
// Data bytes with a flag byte in front and their XOR checksum appended.
std::string WithFlagAndChecksum(int flag, const std::string& payload);
