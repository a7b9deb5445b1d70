/*
 * Builds and splits numbers byte by byte, so the result depends on neither the host's byte order
 * nor alignment.
 */
#include "shared/byte_fields.h"

int32_t Get2(const uint8_t* mem) { return mem[0] | (mem[1] << 8); }
int32_t Get3(const uint8_t* mem) { return mem[0] | (mem[1] << 8) | (mem[2] << 16); }
int32_t Get4(const uint8_t* mem) { return static_cast<int32_t>(Get4u(mem)); }
uint32_t Get4u(const uint8_t* mem) {
  // The top byte is widened to unsigned first, since 0x80 or more shifted by 24 does not fit an
  // int.
  return mem[0] | (mem[1] << 8) | (mem[2] << 16) | (static_cast<uint32_t>(mem[3]) << 24);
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
  // A negative length gives an empty string instead of turning into a huge size.
  return std::string(reinterpret_cast<const char*>(sour), len > 0 ? len : 0);
}
