/*
 * Pins how words of the command line are read: numbers, file names whose extension is changed, and
 * switches told from paths.
 */
#include <gtest/gtest.h>

#include "shared/run/command_line.h"

TEST(Getnumber, ScansLikePercentD) {
  struct Case {
    const char* word;
    int32_t value;
  } cases[] = {{"22050Hz", 22050}, {"-5", -5}, {"+7", 7}, {"12abc", 12}, {"  42", 42},
               {"abc", 0},         {"", 0},    {"-", 0},  {"99999999999", INT32_MAX},
               {"-99999999999", INT32_MIN}, {"0x10", 0}};
  // Reading stops at the first character that cannot go on the number, so "0x10" gives 0; values
  // past 32 bits stop at the limits.
  for (const auto& c : cases) EXPECT_EQ(getnumber(c.word), c.value) << c.word;
}

TEST(ChangeFileExtension, ReplacesOnlyTheNamesOwnExtension) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"GAME.RLM", "GAME.VOC"},   {"A.B.C", "A.B.VOC"},       {"GAME.", "GAME.VOC"},
               {"./game", "./game.VOC"},   {"dir.v2/game", "dir.v2/game.VOC"},
               {"game", "game.VOC"},       {"/a b/x.y.rlm", "/a b/x.y.VOC"},
               // Dots that begin a name are part of it.
               {".hidden", ".hidden.VOC"}, {"dir/.hidden", "dir/.hidden.VOC"},
               {".hidden.rlm", ".hidden.VOC"}, {"a.b/..x", "a.b/..x.VOC"}};
  // A dot in a folder's name does not count: "dir.v2/game" gains an extension and keeps its
  // folder.
  for (const auto& c : cases) {
    std::string s = c.in;
    ChangeFileExtension(s, "VOC");
    EXPECT_EQ(s, c.out) << c.in;
  }
}

TEST(IsSwitch, AbsolutePathsAreFileNames) {
  EXPECT_TRUE(IsSwitch("/voc"));
  EXPECT_TRUE(IsSwitch("/1"));
  EXPECT_TRUE(IsSwitch("/"));
  // A second slash makes the word a path.
  EXPECT_FALSE(IsSwitch("/home/me/game.rlm"));
  EXPECT_FALSE(IsSwitch("//game.rlm"));
  EXPECT_FALSE(IsSwitch("game.rlm"));
}
