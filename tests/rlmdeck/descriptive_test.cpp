// The descriptive and unknown blocks in the one-line listing and the extensive report, and the
// text helpers of the report.
#include <gtest/gtest.h>

#include "deck_run.h"
#include "rlmdeck/report.h"
#include "support/rlm_image_builder.h"

using rlmdeck_test::ReportHead;
using rlmdeck_test::RunDeck;

namespace {

// The short form: the text shown in 52 columns, then the hint.
std::string Short(const std::string& text) {
  // The hint is 17 characters long, so a complete line body has 52 + 17 = 69. Longer text is cut
  // without a mark and shorter text is padded, which keeps the hints in one column.
  std::string s = text.substr(0, 52);
  s.resize(52, ' ');
  return s + " (/info for more)";
}

std::string PokeData() {
  const std::string description = "Infinite\rlives";
  // The data starts with a length byte and the description, then the number of trainers. Each
  // trainer has a length byte, its name, a POKE count and five bytes per POKE: flags, address with
  // the low byte first, value and original value.
  std::string d = Le1(static_cast<uint32_t>(description.size())) + description + Le1(2);
  // The bytes 0x34, 0x12 form address 0x1234 = 4660. Flags of 0x08 make the report show a dash for
  // the page only, while 0x3B in the second POKE puts dashes for the value, the original and the
  // page.
  d += Le1(5) + "Lives" + Le1(2) + ByteString({0x08, 0x34, 0x12, 0, 0xFF}) +
       ByteString({0x3B, 0x35, 0x12, 7, 8});
  d += Le1(4) + "Time" + Le1(0);  // a trainer without POKEs prints nothing
  return d;
}

std::string DescriptiveImage() {
  // The two listings below expect the offset of each block, so a change in the length of any body
  // moves all blocks after it. For example, the description takes 2 + 7 bytes from 0xA, which puts
  // the message at 0x13.
  return RlmImageBuilder()
      .Description("50% off")
      .Message(3, "one\rtwo")
      .ArchiveInfo({{0, "Game of the year"}, {1, "Some\rOne"}, {9, "nice"}})
      .HardwareInfo({{0, 1, 0}, {0, 3, 0}, {3, 0, 1}, {0, 2, 0}, {16, 0, 3}, {0, 40, 3}, {1, 0, 7}})
      .Block(0x34, std::string(8, '\x55'))
      .CustomInfo("POKEs", PokeData())
      .CustomInfo("Other", "xyz")
      .Block(0x40, ByteString({1, 0, 0, 0}))
      .Block(0x40, ByteString({7, 1, 0, 0, 0xAA}))
      .Block(0x5A, std::string(9, '\xFF'))
      .Unknown(0x29, "abc")
      .str();
}

}  // namespace

TEST(DescriptiveBlocks, OneLineListing) {
  // The listing prints the carriage return of the message as it is; only the extensive report
  // turns it into an indented new line. The percent sign must come out unchanged. Custom info
  // names are shown at their stored width of 16 characters.
  std::string expected =
      "\nRilmar file revision 1.13\nNumber of Blocks: 11\n\n-- Warning: Some blocks were *NOT* "
      "recognised!\n\n"
      "  1-    A:    Description: 50% off\n"
      "  2-   13:    Message: one\rtwo\n"
      "  3-   1D:" + Short("    Title: Game of the year") + "\n"
      "  4-   43:" + Short("    Hardware Type") + "\n"
      "  5-   5A:    Information for emulators.\n"
      "  6-   63:" + Short("    Custom Info: POKEs           ") + "\n"
      "  7-   9F:    Custom Info: Other           \n"
      "  8-   B7:    Snapshot               (Not Supported yet)\n"
      "  9-   BC:    Snapshot               (Not Supported yet)\n"
      " 10-   C2:    Start of the new tape  (Merged Tapes)\n"
      " 11-   CC:    Unknown block 29 !\n";
  EXPECT_EQ(RunDeck(DescriptiveImage(), {"/one"}).output, expected);
}

TEST(DescriptiveBlocks, ExtensiveReport) {
  // Hardware entries are grouped by their third number: 0 for runs on, 1 for uses, 3 for does not
  // run. Inside a group the type is named once for consecutive entries of that type, and the entry
  // with 7 appears nowhere. Continued lines are indented to the column of their text, which
  // differs between message, archive info and POKE description.
  std::string expected =
      "\nRilmar file revision 1.13\nNumber of Blocks: 11\n\n-- Warning: Some blocks were *NOT* "
      "recognised!\n\n"
      "Block   1 (    A):  30 - Description: 50% off\n\n"
      "Block   2 (   13):  31 - Message: one\r\n" + std::string(34, ' ') + "two\n"
      "               Duration: 3 seconds\n\n"
      "Block   3 (   1D):  32 - Archive Info:\n"
      "         Title: Game of the year\n"
      "     Publisher: Some\r\n" + std::string(16, ' ') + "One\n"
      "      Comments: nice\n"
      "\n"
      "Block   4 (   43):  33 - Hardware Info:\n"
      "  Runs on the following hardware:\n"
      "      Computer: ZX Spectrum 48k, plus\n" +
      std::string(16, ' ') + "ZX Spectrum 128k (Sinclair)\n" +
      std::string(16, ' ') + "ZX Spectrum 48k Issue 1\n"
      "  Uses the following hardware:\n"
      "      Sound Device: Classic AY hardware (compatible with 128k ZXs)\n"
      "  Doesn't run on the following hardware:\n"
      "      Unknown type 16: Unknown id 0\n"
      "      Computer: Unknown id 40\n"
      "\n"
      "Block   5 (   5A):  34 - Emulation Info\n\n"
      "Block   6 (   63):  35 - Custom Info: POKEs           \n"
      "  Description: Infinite\r\n" + std::string(15, ' ') + "lives\n\n"
      "          Trainer Description                       Poke Val Org Page\n"
      "         -------------------------------------------------------------\n"
      "          Lives                                     4660   0 255    -\n"
      "                                                 +  4661   -   -    -\n"
      "\n"
      "Block   7 (   9F):  35 - Custom Info: Other           \n"
      "\n"
      "Block   8 (   B7):  40 - Snapshot\n\n"
      "                      Type: SNA\n\n"
      "Block   9 (   BC):  40 - Snapshot\n\n"
      "                      Unknown Type\n\n"
      "Block  10 (   C2):  5A - Merget Tapes\n\n"
      "Block  11 (   CC):  29 Unknown Block \n\n";
  EXPECT_EQ(RunDeck(DescriptiveImage(), {"/info"}).output, expected);
}

TEST(DescriptiveBlocks, ShortLinesByFirstEntry) {
  struct Case {
    RlmImageBuilder image;
    // A tape counts as made for one machine only if its first hardware entry has type 0 and use 1.
    // That line has neither padding nor hint, unlike the general form. An unknown machine number
    // is still printed, as with 31.
    std::string line;
  } cases[] = {
      // The title is only shown when it is the first entry; a long title is cut.
      {RlmImageBuilder().ArchiveInfo({{1, "Pub"}, {0, "Title"}}), Short("    Archive Info")},
      {RlmImageBuilder().ArchiveInfo({}), Short("    Archive Info")},
      {RlmImageBuilder().ArchiveInfo({{0, std::string(60, 'T')}}),
       Short("    Title: " + std::string(60, 'T'))},
      {RlmImageBuilder().HardwareInfo({{0, 9, 1}}), "    This tape is made for Sam Coupe !"},
      {RlmImageBuilder().HardwareInfo({{0, 31, 1}}), "    This tape is made for Unknown id 31 !"},
      {RlmImageBuilder().HardwareInfo({{0, 9, 0}, {0, 9, 1}}), Short("    Hardware Type")},
      {RlmImageBuilder().HardwareInfo({{4, 0, 1}}), Short("    Hardware Type")},
      {RlmImageBuilder().HardwareInfo({}), Short("    Hardware Type")},
  };
  for (auto& c : cases)
    EXPECT_EQ(RunDeck(c.image.str(), {"/one"}).output, ReportHead(1) + "  1-    A:" + c.line + "\n");
}

TEST(DescriptiveBlocks, HardwareInfoSetsTheMachineFlagsFromItsFirstEntry) {
  struct Case {
    std::vector<std::vector<int>> entries;
    // The cases mark the borders: machines 21 to 25 set cpc, with 20 and 26 just outside, and
    // machine 9 sets sam. Another type, another use, or a match in the second entry sets nothing.
    int cpc, sam;
  } cases[] = {
      {{{0, 21, 1}}, 1, 0}, {{{0, 25, 1}}, 1, 0}, {{{0, 20, 1}}, 0, 0}, {{{0, 26, 1}}, 0, 0},
      {{{0, 9, 1}}, 0, 1},  {{{0, 9, 0}}, 0, 0},  {{{0, 9, 2}}, 0, 0},  {{{1, 9, 1}}, 0, 0},
      {{{0, 1, 1}, {0, 23, 1}}, 0, 0},
  };
  for (const auto& c : cases) {
    // Both report forms must set the flags, although they print the block in different ways.
    for (const char* mode : {"/one", "/info"}) {
      auto run = RunDeck(RlmImageBuilder().HardwareInfo(c.entries).str(), {mode});
      EXPECT_EQ(run.deck.cpc, c.cpc) << c.entries[0][1];
      EXPECT_EQ(run.deck.sam, c.sam) << c.entries[0][1];
    }
  }
  // Both flags can be set, and stay set.
  auto both = RunDeck(
      RlmImageBuilder().HardwareInfo({{0, 9, 1}}).HardwareInfo({{0, 22, 1}}).HardwareInfo({}).str(),
      {"/voc", "/freq", "1000"});
  EXPECT_EQ(both.deck.cpc, 1);
  EXPECT_EQ(both.deck.sam, 1);
}

TEST(DescriptiveBlocks, EntriesAreReadOnlyInsideTheirBlock) {
  // Archive info claiming 3 entries in a body that holds one; a POKE table whose counts run
  // past its custom data (followed by bytes that must not be read as entries).
  std::string archive = Le2(1 + 5) + Le1(3) + Le1(0) + Le1(3) + "abc";
  // It announces two trainers and three POKEs for the first, but the bytes end after one POKE:
  // address 1, value 2, original 3, page 0. The empty description prints no line.
  std::string pokes = Le1(0) + Le1(2) + Le1(2) + "Go" + Le1(3) + ByteString({0, 1, 0, 2, 3});
  auto run = RunDeck(RlmImageBuilder()
                         .Block(0x32, archive)
                         .Description("after")
                         .CustomInfo("POKEs", pokes)
                         .Description("x")
                         .str(),
                     {"/info"});
  // The descriptions after each faulty block must appear at their proper offsets, which shows that
  // the walk goes by the length of the block and not by the counts inside it.
  EXPECT_EQ(run.output,
            ReportHead(4) +
                "Block   1 (    A):  32 - Archive Info:\n"
                "         Title: abc\n"
                "\n"
                "Block   2 (   13):  30 - Description: after\n\n"
                "Block   3 (   1A):  35 - Custom Info: POKEs           \n"
                "          Trainer Description                       Poke Val Org Page\n"
                "         -------------------------------------------------------------\n"
                "          Go                                           1   2   3    0\n"
                "\n"
                "Block   4 (   3A):  30 - Description: x\n\n");
}

TEST(DescriptiveBlocks, LongTextsStayWholeAndAreNeverFormats) {
  // 255 is the longest text that a one-byte length can describe. The leading %s would be replaced
  // or read stray memory if the text were ever used as a format string.
  std::string text(255, 'a');
  text[0] = '%';
  text[1] = 's';
  text[200] = '\r';
  std::string message(255, '\r');
  auto info = RunDeck(RlmImageBuilder().Description(text).Message(1, message).str(), {"/info"});
  std::string expanded;
  // Every carriage return grows into 2 + 34 characters, so the message expands to 255 * 36 = 9180,
  // far beyond its stored size.
  for (int i = 0; i < 255; ++i) expanded += "\r\n" + std::string(34, ' ');
  EXPECT_EQ(info.output, ReportHead(2) + "Block   1 (    A):  30 - Description: " + text + "\n\n" +
                             "Block   2 (  10B):  31 - Message: " + expanded + "\n" +
                             "               Duration: 1 seconds\n\n");
  // A text with a zero byte ends there, as the report shows it.
  auto zero = RunDeck(RlmImageBuilder().Description(std::string("ab\0cd", 5)).str(), {"/one"});
  EXPECT_EQ(zero.output, ReportHead(1) + "  1-    A:    Description: ab\n");
}

TEST(DescriptiveBlocks, ConversionPrintsLinesAndNoSound) {
  TempDir dir;
  auto run = RunDeck(RlmImageBuilder().Description("d").Block(0x34, std::string(8, 0)).str(),
                     {"/voc", "/freq", "1000"});
  // Conversion shows the block number and the short text but no offset, and these two blocks add
  // no other lines.
  EXPECT_EQ(run.output,
            "\nRilmar file revision 1.13\nNumber of Blocks: 2\n"
            "\nCreating .VOC file using 1000 Hz frequency.\n\n"
            "Block   1:    Description: d\n"
            "Block   2:    Information for emulators.\n");
}

TEST(ReportText, MultiLineMakeFixedStringAndShortForm) {
  std::string d;
  // The result counts the carriage returns replaced, here two, the last one at the very end of the
  // text. A plain newline is passed on without indentation and is not counted.
  EXPECT_EQ(rlmdeck::MultiLine("a\rb\nc\r", 3, d), 2);
  EXPECT_EQ(d, "a\r\n   b\nc\r\n   ");
  // The target string is overwritten, so nothing of the previous call may remain in it.
  EXPECT_EQ(rlmdeck::MultiLine("", 5, d), 0);
  EXPECT_EQ(d, "");

  struct Case {
    std::string in;
    int width;
    std::string out;
  } cases[] = {{"abc", 5, "abc  "}, {"abcdef", 3, "abc"}, {"abc", 0, ""}, {"", 2, "  "}};
  for (const auto& c : cases) {
    std::string s = c.in;
    // The string is changed in place, padded with spaces or cut to exactly the given width, and a
    // width of 0 empties it.
    rlmdeck::MakeFixedString(s, c.width);
    EXPECT_EQ(s, c.out);
  }
  // The text has 17 characters, so 35 spaces fill the 52 columns before the hint.
  EXPECT_EQ(rlmdeck::ShortForm("    Hardware Type"),
            "    Hardware Type" + std::string(35, ' ') + " (/info for more)");
  EXPECT_EQ(rlmdeck::ShortForm(std::string(80, 'x')).size(), 69u);
}
