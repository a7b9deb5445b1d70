/*
 * Packs pulse bytes behind a 20-byte header and unpacks them again, reporting a bad header as a
 * test failure.
 */
#include "shared/formats/byte_fields.h"
#include "support/tap_builder.h"

#include <gtest/gtest.h>


std::string TapFileBytes(const std::vector<uint8_t>& pulses) {
  // The explicit 16 keeps the four zero bytes, where a plain C string would end after 12.
  std::string s("C64-TAPE-RAW\0\0\0\0", 16);
  uint8_t len[4];
  Put4(len, static_cast<int32_t>(pulses.size()));
  s.append(reinterpret_cast<const char*>(len), 4);
  s.append(pulses.begin(), pulses.end());
  return s;
}

std::vector<uint8_t> TapPulses(const std::string& file_bytes) {
  if (file_bytes.size() < 20) {
    ADD_FAILURE() << "TAP file of " << file_bytes.size() << " bytes";
    return {};
  }
  // EXPECT, not ASSERT, so the pulses are still returned after a mismatch.
  EXPECT_EQ(file_bytes.substr(0, 16), std::string("C64-TAPE-RAW\0\0\0\0", 16));
  uint32_t stored = Get4u(reinterpret_cast<const uint8_t*>(file_bytes.data()) + 16);
  EXPECT_EQ(stored, file_bytes.size() - 20) << "data length field";
  return std::vector<uint8_t>(file_bytes.begin() + 20, file_bytes.end());
}
