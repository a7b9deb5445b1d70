/*
 * Assembles a tape image as one growing byte string. The Le helpers turn numbers into
 * little-endian fields, each adder joins its fields into a body, and Block puts the id byte in
 * front and appends the result to bytes_. Adders return the builder, so calls can be chained, and
 * blocks stand in the image in call order. Length fields are computed from the data passed in,
 * while Raw and Block append their bytes unchecked.
 */
#include "support/rlm_image_builder.h"

#include "support/run_program.h"

std::string Le1(uint32_t n) { return std::string(1, static_cast<char>(n & 0xFF)); }
// Higher bits are dropped: 0x0801 gives 01 08, and 0x12345 gives 45 23.
std::string Le2(uint32_t n) { return Le1(n) + Le1(n >> 8); }
std::string Le3(uint32_t n) { return Le2(n) + Le1(n >> 16); }
std::string Le4(uint32_t n) { return Le3(n) + Le1(n >> 24); }

std::string ByteString(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// A negative offset goes out as two's complement: -1 becomes 0xFFFF, bytes FF FF.
std::string JumpBlock(int offset) { return Le1(0x23) + Le2(static_cast<uint16_t>(offset)); }
std::string LoopStartBlock(int count) { return Le1(0x24) + Le2(static_cast<uint16_t>(count)); }
std::string LoopEndBlock() { return Le1(0x25); }
std::string CallsBlock(std::initializer_list<int> offsets) {
  // The count is the number of offsets, not their bytes.
  std::string s = Le1(0x26) + Le2(static_cast<uint32_t>(offsets.size()));
  for (int o : offsets) s += Le2(static_cast<uint16_t>(o));
  return s;
}
std::string ReturnBlock() { return Le1(0x27); }

RlmImageBuilder::RlmImageBuilder(int major, int minor, int marker) {
  bytes_ = "Rilmar!";
  // With the seven signature characters this makes a 10-byte header, so the first block starts at
  // offset 10.
  bytes_ += Le1(marker) + Le1(major) + Le1(minor);
}

RlmImageBuilder& RlmImageBuilder::Block(int id, const std::string& body) {
  bytes_ += Le1(id) + body;
  return *this;
}

RlmImageBuilder& RlmImageBuilder::Raw(const std::string& bytes) {
  bytes_ += bytes;
  return *this;
}

RlmImageBuilder& RlmImageBuilder::Standard(uint16_t pause, const std::string& data) {
  // The length field has 16 bits, so data must stay within 65535 bytes for it to match.
  return Block(0x10, Le2(pause) + Le2(static_cast<uint32_t>(data.size())) + data);
}

RlmImageBuilder& RlmImageBuilder::PureTone(uint16_t pulse, uint16_t count) {
  return Block(0x12, Le2(pulse) + Le2(count));
}

RlmImageBuilder& RlmImageBuilder::Pause(uint16_t ms) { return Block(0x20, Le2(ms)); }

RlmImageBuilder& RlmImageBuilder::Group(const std::string& name) {
  return Block(0x21, Le1(static_cast<uint32_t>(name.size())) + name);
}

RlmImageBuilder& RlmImageBuilder::GroupEnd() { return Block(0x22, ""); }

RlmImageBuilder& RlmImageBuilder::Description(const std::string& text) {
  // One length byte, so the text must stay within 255 bytes for the two to agree.
  return Block(0x30, Le1(static_cast<uint32_t>(text.size())) + text);
}

RlmImageBuilder& RlmImageBuilder::Message(uint8_t seconds, const std::string& text) {
  return Block(0x31, Le1(seconds) + Le1(static_cast<uint32_t>(text.size())) + text);
}

RlmImageBuilder& RlmImageBuilder::ArchiveInfo(
    const std::vector<std::pair<int, std::string>>& entries) {
  // Built apart from the body because the 16-bit length in front counts this byte and all entries.
  // One entry {0, "AB"} makes 5 bytes here, so the body is 05 00 01 00 02 41 42.
  std::string rest = Le1(static_cast<uint32_t>(entries.size()));
  for (const auto& [id, text] : entries)
    rest += Le1(static_cast<uint32_t>(id)) + Le1(static_cast<uint32_t>(text.size())) + text;
  return Block(0x32, Le2(static_cast<uint32_t>(rest.size())) + rest);
}

RlmImageBuilder& RlmImageBuilder::HardwareInfo(const std::vector<std::vector<int>>& entries) {
  // Counts entries, not bytes: {{0, 1, 1}, {0, 28, 0}} gives 02, then six bytes.
  std::string body = Le1(static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries)
    for (int b : e) body += Le1(static_cast<uint32_t>(b));
  return Block(0x33, body);
}

RlmImageBuilder& RlmImageBuilder::CustomInfo(const std::string& kind, const std::string& data) {
  std::string k = kind;
  // Also cuts a longer kind to 16, which keeps the length field at a fixed place.
  k.resize(16, ' ');
  return Block(0x35, k + Le4(static_cast<uint32_t>(data.size())) + data);
}

RlmImageBuilder& RlmImageBuilder::Unknown(int id, const std::string& body) {
  return Block(id, Le4(static_cast<uint32_t>(body.size())) + body);
}

RlmImageBuilder& RlmImageBuilder::C64Rom(const C64RomParams& p, const std::string& data) {
  // These fields take 36 bytes, the last three being the data's own length. The 32-bit block
  // length counts them too: 202 data bytes give 238. The order here is the file layout, so it must
  // not follow a reordering of the struct.
  std::string f = Le2(p.pilotwave) + Le2(p.pilotlen) + Le2(p.sync1) + Le2(p.sync2) +
                  Le2(p.zero1) + Le2(p.zero2) + Le2(p.one1) + Le2(p.one2) + Le1(p.xortype) +
                  Le2(p.finishbyte1) + Le2(p.finishbyte2) + Le2(p.finishdata1) +
                  Le2(p.finishdata2) + Le2(p.trailingwave) + Le2(p.trailinglen) +
                  Le1(p.usedbits) + Le1(p.endian) + Le2(p.pause) +
                  Le3(static_cast<uint32_t>(data.size()));
  return Block(0x16, Le4(static_cast<uint32_t>(f.size() + data.size())) + f + data);
}

RlmImageBuilder& RlmImageBuilder::C64Turbo(const C64TurboParams& p, const std::string& data) {
  // Here the fields take 18 bytes, so 74 data bytes give a block length of 92.
  std::string f = Le2(p.zero) + Le2(p.one) + Le1(p.additional) + Le2(p.leadinlen) +
                  Le1(p.leadinbyte) + Le1(p.usedbits) + Le1(p.endian) + Le2(p.trailinglen) +
                  Le1(p.trailingbyte) + Le2(p.pause) + Le3(static_cast<uint32_t>(data.size()));
  return Block(0x17, Le4(static_cast<uint32_t>(f.size() + data.size())) + f + data);
}

void RlmImageBuilder::Write(const std::string& path) const { WriteFileBytes(path, bytes_); }

std::string WithFlagAndChecksum(int flag, const std::string& payload) {
  std::string s = Le1(static_cast<uint32_t>(flag)) + payload;
  uint8_t x = 0;
  // The flag is part of the sum, so XOR over the whole result is 0: flag 0xFF with payload 01 02
  // gets checksum 0xFC.
  for (char c : s) x ^= static_cast<uint8_t>(c);
  return s + Le1(x);
}

std::string ZxHeaderData(int type, const std::string& name, uint16_t length, uint16_t param1,
                         uint16_t param2) {
  std::string n = name;
  // Pads or cuts the name to 10, so the result is 19 bytes: flag, 17 header bytes and checksum.
  n.resize(10, ' ');
  return WithFlagAndChecksum(0, Le1(static_cast<uint32_t>(type)) + n + Le2(length) + Le2(param1) +
                                    Le2(param2));
}
