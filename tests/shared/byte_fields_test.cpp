/*
 * Pins the byte order and width of the field readers and writers.
 */
#include <gtest/gtest.h>

#include "shared/formats/byte_fields.h"

TEST(Fields, LittleEndianReadsAndWrites) {
  const uint8_t b[] = {0x01, 0x02, 0x03, 0x80};
  EXPECT_EQ(Get2(b), 0x0201);
  EXPECT_EQ(Get3(b), 3 * 65536 + 2 * 256 + 1);
  // The last byte, 0x80, lands in bit 31, so the signed read is negative where Get4u gives
  // 0x80030201.
  EXPECT_LT(Get4(b), 0);
  EXPECT_EQ(Get4u(b), 0x80030201u);
  uint8_t out[4] = {};
  Put4(out, static_cast<int32_t>(0x80030201u));
  EXPECT_EQ(0, memcmp(out, b, 4));
  Put3(out, 0x0A0B0C);
  EXPECT_EQ(out[0], 0x0C);
  EXPECT_EQ(out[2], 0x0A);
  EXPECT_EQ(out[3], 0x80);  // untouched
}

TEST(Fields, SizedAndBigEndianReads) {
  const uint8_t b[] = {0x81, 0x02, 0x03, 0x84};
  EXPECT_EQ(GetN(b, 1), 0x81u);
  EXPECT_EQ(GetN(b, 2), 0x0281u);
  EXPECT_EQ(GetN(b, 3), 0x030281u);
  EXPECT_EQ(GetN(b, 4), 0x84030281u);
  EXPECT_EQ(Get2Big(b), 0x8102u);
  EXPECT_EQ(Get4Big(b), 0x81020384u);
}

TEST(CopyString, KeepsZeroBytes) {
  const uint8_t text[] = {'A', 0, 'B'};
  EXPECT_EQ(CopyString(text, 0), "");
  // The length 3 is needed: without it the expected string would end at its zero byte.
  EXPECT_EQ(CopyString(text, 3), std::string("A\0B", 3));
}
