/*
 * Assembles the bytes of a VOC file in one string: the constructor writes the header, and each
 * later call appends to it and returns the builder, so calls chain in file order. The sound and
 * silence methods build a body and hand it to Block, which puts the type and a three-byte length
 * in front. Block order and contents are not checked, so tests can build malformed files too.
 */
#include "support/voc_builder.h"

#include <cmath>

namespace {
void Le(std::string& s, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
std::string Samples(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }
}  // namespace

VocBuilder::VocBuilder() {
  bytes_ = "Creative Voice File";
  bytes_.push_back(0x1A);
  Le(bytes_, 26, 2);
  Le(bytes_, 0x010A, 2);
  Le(bytes_, 0x1129, 2);
}

VocBuilder& VocBuilder::Block(uint8_t type, const std::string& body, int32_t length) {
  bytes_.push_back(static_cast<char>(type));
  // Only the low three bytes are written, so a declared length may differ from the body but cannot
  // exceed 0xFFFFFF.
  Le(bytes_, length < 0 ? body.size() : static_cast<uint32_t>(length), 3);
  bytes_ += body;
  return *this;
}

VocBuilder& VocBuilder::Sound1(uint8_t time_constant, const std::vector<uint8_t>& samples) {
  std::string body;
  body.push_back(static_cast<char>(time_constant));
  body.push_back(0);
  return Block(1, body + Samples(samples));
}

VocBuilder& VocBuilder::Sound2(const std::vector<uint8_t>& samples) {
  return Block(2, Samples(samples));
}

VocBuilder& VocBuilder::Sound9(int32_t rate, const std::vector<uint8_t>& samples) {
  std::string body;
  Le(body, static_cast<uint32_t>(rate), 4);
  body.push_back(8);
  body.push_back(1);
  Le(body, 0, 2);
  Le(body, 0, 4);
  return Block(9, body + Samples(samples));
}

VocBuilder& VocBuilder::Silence(uint16_t samples, uint8_t time_constant) {
  std::string body;
  Le(body, samples, 2);
  body.push_back(static_cast<char>(time_constant));
  return Block(3, body);
}

VocBuilder& VocBuilder::Terminator() { return Block(0, ""); }

VocBuilder& VocBuilder::Raw(const std::string& bytes) {
  bytes_ += bytes;
  return *this;
}

uint8_t VocTimeConstant(int32_t rate) {
  // For 44100 Hz, 1000000 / 44100 rounds to 23 and gives 233. Rates under about 3.9 kHz clamp to
  // 0. `rate` must not be 0.
  long tc = 256 - std::lround(1000000.0 / rate);
  return static_cast<uint8_t>(tc < 0 ? 0 : tc > 255 ? 255 : tc);
}
