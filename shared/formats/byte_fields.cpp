#include "shared/formats/byte_fields.h"

uint32_t Get2Big(const uint8_t* mem) { return static_cast<uint32_t>(mem[0] << 8 | mem[1]); }
uint32_t Get4Big(const uint8_t* mem) {
  return static_cast<uint32_t>(mem[0]) << 24 | static_cast<uint32_t>(mem[1] << 16 | mem[2] << 8 | mem[3]);
}

void Put1(uint8_t* s, int32_t n) { s[0] = static_cast<uint8_t>(n); }
void Put2(uint8_t* s, int32_t n) {
  Put1(s, n);
  s[1] = static_cast<uint8_t>(n >> 8);
}
void Put3(uint8_t* s, int32_t n) {
  Put2(s, n);
  s[2] = static_cast<uint8_t>(n >> 16);
}
void Put4(uint8_t* s, int32_t n) {
  Put3(s, n);
  s[3] = static_cast<uint8_t>(static_cast<uint32_t>(n) >> 24);
}

std::string CopyString(const uint8_t* sour, int len) {
  return std::string(reinterpret_cast<const char*>(sour), len > 0 ? len : 0);
}
