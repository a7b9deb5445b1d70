/*
 * Exercises small helpers for byte fields, number and switch parsing, file extensions, counted
 * string copies, block checksums and guarded runs. Each test builds its own inputs and compares
 * exact results, so none depends on another having run.
 */
#include "shared/helpers.h"

#include <gtest/gtest.h>

#include "shared/error.h"

TEST(Fields, LittleEndianReadsAndWrites) {
  const uint8_t b[] = {0x01, 0x02, 0x03, 0x80};
  EXPECT_EQ(Get2(b), 0x0201);
  // The first byte is the least significant: 01 02 03 reads as 0x030201.
  EXPECT_EQ(Get3(b), 3 * 65536 + 2 * 256 + 1);
  EXPECT_LT(Get4(b), 0);
  EXPECT_EQ(Get4u(b), 0x80030201u);
  uint8_t out[4] = {};
  Put4(out, static_cast<int32_t>(0x80030201u));
  EXPECT_EQ(0, memcmp(out, b, 4));
  // Put3 writes three bytes, so the 0x80 that Put4 left in out[3] has to survive.
  Put3(out, 0x0A0B0C);
  EXPECT_EQ(out[0], 0x0C);
  EXPECT_EQ(out[2], 0x0A);
  EXPECT_EQ(out[3], 0x80);  // untouched
}

TEST(Getnumber, ScansLikePercentD) {
  struct Case {
    const char* word;
    int32_t value;
  } cases[] = {{"22050Hz", 22050}, {"-5", -5}, {"+7", 7}, {"12abc", 12}, {"  42", 42},
               {"abc", 0},         {"", 0},    {"-", 0},  {"99999999999", INT32_MAX}};
  for (const auto& c : cases) EXPECT_EQ(getnumber(c.word), c.value) << c.word;
}

TEST(ChangeFileExtension, ReplacesOnlyTheNamesOwnExtension) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"GAME.RLM", "GAME.VOC"},   {"A.B.C", "A.B.VOC"},       {"GAME.", "GAME.VOC"},
               {"./game", "./game.VOC"},   {"dir.v2/game", "dir.v2/game.VOC"},
               {"game", "game.VOC"},       {"/a b/x.y.rlm", "/a b/x.y.VOC"}};
  for (const auto& c : cases) {
    // The extension is changed in place, so each case works on its own copy of the name.
    std::string s = c.in;
    ChangeFileExtension(s, "VOC");
    EXPECT_EQ(s, c.out) << c.in;
  }
}

TEST(IsSwitch, AbsolutePathsAreFileNames) {
  EXPECT_TRUE(IsSwitch("/voc"));
  EXPECT_TRUE(IsSwitch("/1"));
  EXPECT_TRUE(IsSwitch("/"));
  // These differ from the switches above by a second slash.
  EXPECT_FALSE(IsSwitch("/home/me/game.rlm"));
  EXPECT_FALSE(IsSwitch("//game.rlm"));
  EXPECT_FALSE(IsSwitch("game.rlm"));
}

TEST(CopyString, KeepsZeroBytes) {
  const uint8_t text[] = {'A', 0, 'B'};
  EXPECT_EQ(CopyString(text, 0), "");
  // The expected side needs its count too: built from the bare literal, the string would end after
  // A.
  EXPECT_EQ(CopyString(text, 3), std::string("A\0B", 3));
}

TEST(GetCheckSum, ComparesXorOfAllButLast) {
  const uint8_t zero[] = {0};
  EXPECT_EQ(GetCheckSum(zero, 1), "OK");
  const uint8_t good[] = {0x12, 0x34, 0x26};
  EXPECT_EQ(GetCheckSum(good, 3), "OK");
  // 0x12 ^ 0x34 is 0x26, or 38 in decimal, and the stored 0 differs from it, so the report gives
  // the expected byte in both bases.
  const uint8_t bad[] = {0x12, 0x34, 0x00};
  EXPECT_EQ(GetCheckSum(bad, 3), "Wrong, should be  38 ($26)");
}

TEST(Error, RunGuardedPrintsAndReturnsOne) {
  // Capture has to begin before the guarded run, as the message goes to standard output during it.
  testing::internal::CaptureStdout();
  int rc = RunGuarded([]() -> int { invalidoption("/VOC"); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n-- Error: Invalid Option /VOC !\n");
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(RunGuarded([] { return 0; }), 0);
}
