// Page stops of the two report modes with "/p", driven by keys on standard input.
#include <gtest/gtest.h>

#include "support/rlm_image_builder.h"
#include "support/run_program.h"

namespace {

const std::string kBanner =
    "\nRilmar Utilities - Play RLM , RLM to VOC Converter and RLM Info v0.59b\n";

// An image of `n` description blocks "d1", "d2", ... (each 4 or 5 bytes long).
std::string Descriptions(int n, int minor = 13) {
  RlmImageBuilder b(1, minor);
  for (int i = 1; i <= n; ++i) b.Description("d" + std::to_string(i));
  return b.str();
}

ProgramResult RunPaged(const std::string& image, const std::vector<std::string>& args,
                  const std::string& keys) {
  TempDir dir;
  WriteFileBytes(dir.File("p.rlm"), image);
  std::vector<std::string> all = args;
  all.push_back(dir.File("p.rlm"));
  return RunProgram("rlmdeck", all, keys);
}

// The extensive entry of description block `i` of Descriptions().
std::string Entry(int i) {
  int offset = 10 + 4 * (i < 10 ? i - 1 : 9) + 5 * (i < 10 ? 0 : i - 10);
  char head[40];
  std::snprintf(head, sizeof head, "Block %3d (%5X):  ", i, offset);
  return head + std::string("30 - Description: d") + std::to_string(i) + "\n\n";
}

std::string Line(int i) {
  int offset = 10 + 4 * (i < 10 ? i - 1 : 9) + 5 * (i < 10 ? 0 : i - 10);
  char head[40];
  std::snprintf(head, sizeof head, "%3d-%5X:", i, offset);
  return head + std::string("    Description: d") + std::to_string(i) + "\n";
}

}  // namespace

TEST(Paging, ExtensiveReportStopsAfterEachPage) {
  // Each entry counts two lines; the count starts at 3, so the first stop comes before entry
  // 10 and the next ones every 11 entries.
  std::string expected = kBanner + "\nRilmar file revision 1.13\nNumber of Blocks: 22\n\n";
  for (int i = 1; i <= 22; ++i) {
    if (i == 10 || i == 21) expected += "scroll?\n\n";
    expected += Entry(i);
  }
  ProgramResult r = RunPaged(Descriptions(22), {"/info", "/p"}, "ab");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, expected);

  // Without /p the report never stops and reads no key.
  ProgramResult plain = RunPaged(Descriptions(22), {"/info"}, "");
  EXPECT_EQ(plain.output.find("scroll?"), std::string::npos);
}

TEST(Paging, OneLineListingStopsAfterEachPage) {
  // The count starts at 3, plus 1 for the empty line: the first entry is line 5, the first stop
  // comes before entry 19 and then every 23 entries, without an empty line after the prompt.
  std::string expected = kBanner + "\nRilmar file revision 1.13\nNumber of Blocks: 45\n\n";
  for (int i = 1; i <= 45; ++i) {
    if (i == 19 || i == 42) expected += "scroll?\n";
    expected += Line(i);
  }
  ProgramResult r = RunPaged(Descriptions(45), {"/one", "/p"}, "  ");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, expected);
}

TEST(Paging, WarningsCountTwoLines) {
  // Revision 1.14 prints the data warning: the first stop comes two entries earlier.
  ProgramResult r = RunPaged(Descriptions(18, 14), {"/one", "/p"}, "");
  std::string before17 = "scroll?\n" + Line(17);
  EXPECT_NE(r.output.find(before17), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("scroll?"), r.output.rfind("scroll?"));
}

TEST(Paging, EscapeEndsTheRunAndTwoCodeKeysAreReadWhole) {
  ProgramResult esc = RunPaged(Descriptions(22), {"/info", "/p"}, "\x1B");
  EXPECT_EQ(esc.status, 1);
  std::string until_stop = kBanner + "\nRilmar file revision 1.13\nNumber of Blocks: 22\n\n";
  for (int i = 1; i < 10; ++i) until_stop += Entry(i);
  EXPECT_EQ(esc.output, until_stop + "scroll?\n\n-- Error: ESCAPE key pressed!\n");

  // A two-code key (0, then its code) continues; ESC at the next stop is then read as ESC.
  ProgramResult two = RunPaged(Descriptions(45), {"/one", "/p"}, std::string("\0H\x1B", 3));
  EXPECT_EQ(two.status, 1);
  EXPECT_NE(two.output.find(Line(41) + "scroll?\n\n-- Error: ESCAPE key pressed!\n"),
            std::string::npos)
      << two.output;
  // The second code is not taken as the key of the second stop.
  ProgramResult esc_code = RunPaged(Descriptions(45), {"/one", "/p"}, std::string("\0\x1B", 2));
  EXPECT_EQ(esc_code.status, 0);
}

TEST(Paging, OneLineStopsCountOnlyTheBlocksShown) {
  // A collapsed group shows only its own line: its 30 members and its end take no part in the
  // count, so the first stop comes before the 18th block after the group (the group line is
  // line 5). With /x every member is shown and the stop comes before the 18th member.
  RlmImageBuilder b;
  b.Group("g");
  for (int i = 1; i <= 30; ++i) b.Description("in" + std::to_string(i));
  b.GroupEnd();
  for (int i = 1; i <= 20; ++i) b.Description("out" + std::to_string(i));

  struct Case {
    std::vector<std::string> args;
    std::string after_stop;
  } cases[] = {
      {{"/one", "/p"}, "    Description: out18\n"},
      {{"/one", "/p", "/x"}, "    Description: in18\n"},
  };
  for (const Case& c : cases) {
    ProgramResult r = RunPaged(b.str(), c.args, "");
    size_t stop = r.output.find("scroll?\n");
    ASSERT_NE(stop, std::string::npos) << r.output;
    // The prompt is followed by the 10-character opening of the block and then its line.
    EXPECT_EQ(r.output.find(c.after_stop), stop + 8 + 10) << r.output;
  }
}

TEST(Paging, ExtensiveStopsCountTheLinesOfMultiLineTexts) {
  // Each message with three carriage returns counts 6 lines: its 3 continuation lines, its
  // first piece, and its duration piece with the empty line after it. From the count of 3 the
  // stops come before the 4th and the 8th message.
  RlmImageBuilder b;
  for (int i = 0; i < 9; ++i) b.Message(1, "a\rb\rc\rd");
  ProgramResult r = RunPaged(b.str(), {"/info", "/p"}, "");
  std::vector<size_t> stops;
  for (size_t at = r.output.find("scroll?\n\n"); at != std::string::npos;
       at = r.output.find("scroll?\n\n", at + 1))
    stops.push_back(at);
  ASSERT_EQ(stops.size(), 2u) << r.output;
  EXPECT_EQ(r.output.compare(stops[0] + 9, 11, "Block   4 ("), 0) << r.output;
  EXPECT_EQ(r.output.compare(stops[1] + 9, 11, "Block   8 ("), 0) << r.output;
}
