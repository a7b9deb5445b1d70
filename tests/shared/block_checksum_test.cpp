/*
 * Checks that a block's last byte is compared with the XOR of those before it: 0x12 ^ 0x34 = 0x26.
 */
#include <gtest/gtest.h>

#include "shared/formats/block_checksum.h"

TEST(GetCheckSum, ComparesXorOfAllButLast) {
  const uint8_t zero[] = {0};
  EXPECT_EQ(GetCheckSum(zero, 1), "OK");
  const uint8_t good[] = {0x12, 0x34, 0x26};
  EXPECT_EQ(GetCheckSum(good, 3), "OK");
  const uint8_t bad[] = {0x12, 0x34, 0x00};
  EXPECT_EQ(GetCheckSum(bad, 3), "Wrong, should be  38 ($26)");
}
