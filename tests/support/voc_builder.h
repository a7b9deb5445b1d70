// Builds Creative Voice Files byte by byte for tests: the header, any block, and the
// usual sound blocks. Blocks are appended in order; Bytes() gives the whole file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class VocBuilder {
 public:
  // Starts with the 26-byte header (text, end-of-text byte, offset 26, version 1.10, check).
  VocBuilder();
  // A block of `type` whose header declares `length` (default: the body's own size).
  VocBuilder& Block(uint8_t type, const std::string& body, int32_t length = -1);
  // Type 1: time constant, pack byte 0, samples.
  VocBuilder& Sound1(uint8_t time_constant, const std::vector<uint8_t>& samples);
  // Type 2: samples only.
  VocBuilder& Sound2(const std::vector<uint8_t>& samples);
  // Type 9: rate, 8 bits, 1 channel, format 0, reserved, samples.
  VocBuilder& Sound9(int32_t rate, const std::vector<uint8_t>& samples);
  // Type 3: silence of `samples` samples at time constant `time_constant`.
  VocBuilder& Silence(uint16_t samples, uint8_t time_constant);
  // Type 0 with its three length bytes; Raw("\0") gives a lone terminator byte.
  VocBuilder& Terminator();
  VocBuilder& Raw(const std::string& bytes);
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The time constant that gives a type-1 rate closest to `rate` Hz.
uint8_t VocTimeConstant(int32_t rate);
