// Whole-program runs of rlmdeck: the usage text, every error of the command line and of the
// loading in its order with exit status 1, the range, the mode lines and file-name handling.
#include <gtest/gtest.h>

#include <filesystem>

#include "rlmdeck/deck.h"
#include "rlmdeck/run.h"
#include "shared/run/error.h"
#include "support/rlm_image_builder.h"
#include "support/run_program.h"

namespace {

// Pins down what a user of rlmdeck sees: exact text, exit status and output files. Parsing rules
// are checked in-process through ParseCommandLine, on the fields of a Deck or the text of the
// RunError it throws; the rest goes through RunProgram on images built into a temporary folder.
// Expected output is put together in the order the program prints it: banner, revision and block
// count, warnings, then the listing, the conversion line or an error. A change to any message
// therefore has to be repeated here, blank lines included.
const std::string kBanner =
    "\nRilmar Utilities - Play RLM , RLM to VOC Converter and RLM Info v0.59b\n";

// Wraps an error the way the whole program prints it. ParseError returns the bare text instead, so
// its expectations do not use this wrapper.
std::string ErrorText(const std::string& text) { return "\n-- Error: " + text + "\n"; }

// Three blocks: a description, an unknown block 0x18 and a group end.
std::string ThreeBlocks() {
  return RlmImageBuilder().Description("abc").Unknown(0x18, "").GroupEnd().str();
}

// An empty result means that the arguments were accepted. Only RunError is caught; another
// exception would escape and fail the test.
std::string ParseError(const std::vector<std::string>& args) {
  rlmdeck::Deck d;
  try {
    rlmdeck::ParseCommandLine(d, args);
  } catch (const RunError& e) {
    return e.text;
  }
  return "";
}

}  // namespace

TEST(RlmdeckCommandLine, UsageWithoutArguments) {
  ProgramResult r = RunProgram("rlmdeck", {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output,
            kBanner +
                "\nUsage: RLMDECK [switches] FILE.RLM [OUTPUT.VOC]\n\n"
                "       Switches:  /voc      Create a .VOC file instead of SB output\n"
                "                  /wav      Create a .WAV file instead of SB output\n"
                "                  /freq n   Set sampling frequency to n Hz (up to 1000000)\n"
                "                  /info     Show extensive Info on RLM file\n"
                "                  /one      Show One line of Info per block (condensed form)\n"
                "                  /x        eXpand the Groups in one line mode\n"
                "                  /b    n   Start replay/conversion  at block n\n"
                "                  /e    n   End replay/conversion after block n\n"
                "                  /p        Wait after each page of Info\n"
                "                  /128      Work in 128k mode\n"
                "                  /u        Upside down: invert the output signal\n"
                "                  /y        Yes: replace an existing output file\n"
                "\nExit status: 0 complete, 1 error (no file changed), 2 written but incomplete\n");
}

// The rest of a switch word is ignored, so /vocabulary acts as /voc, and a number may carry
// trailing letters, as in 22050Hz. A word such as /home/me/out.voc is still taken as a file name
// although it starts with a slash.
TEST(RlmdeckCommandLine, SwitchesAreReadByTheirSecondCharacter) {
  rlmdeck::Deck d;
  rlmdeck::ParseCommandLine(d, {"/vocabulary", "/freq", "22050Hz", "/x", "/1", "/p", "/b", "-7",
                                "/e", "3", "in.rlm", "/home/me/out.voc"});
  EXPECT_EQ(d.voc, 1);
  EXPECT_EQ(d.nfreq, 22050);
  EXPECT_EQ(d.freq, 22050);  // "/freq" wins over the default of "/voc"
  EXPECT_EQ(d.expand, 1);
  EXPECT_EQ(d.mode128, 1);
  EXPECT_EQ(d.pages, 1);
  EXPECT_EQ(d.starting, -7);  // at or below 1: the first block
  EXPECT_EQ(d.ending, 3);
  EXPECT_EQ(d.finp, "in.rlm");
  EXPECT_EQ(d.fout, "/home/me/out.voc");

  // Unlike /voc with /info, two report switches do not conflict: the later /one replaces /info.
  rlmdeck::Deck later;
  rlmdeck::ParseCommandLine(later, {"/info", "/one", "game"});
  EXPECT_EQ(later.info, rlmdeck::kOneLine);
  rlmdeck::Deck voc;
  // The name has no extension, and the dot in "dir.v2" must not be taken for the start of one, so
  // .VOC is appended to the whole path.
  rlmdeck::ParseCommandLine(voc, {"/freq", "0", "/v", "dir.v2/game"});
  EXPECT_EQ(voc.freq, 30303);  // 0 keeps the mode's default
  EXPECT_EQ(voc.fout, "dir.v2/game.VOC");
}

// Words are judged from left to right and the first fault is reported: /q is named before the
// surplus files that follow it, but a third file name is reported before a later /q. Checks on the
// whole line come afterwards, with the clash of /voc and /one ahead of the missing file name. The
// last case shows that 1000000 itself is still in range.
TEST(RlmdeckCommandLine, ErrorsInTheirOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"/VOC", "a.rlm"}, "Invalid Option /VOC !"},
      {{"a.rlm", "/"}, "Invalid Option / !"},
      {{"a.rlm", "/q", "b", "c", "d"}, "Invalid Option /q !"},
      {{"a", "b", "c", "/q"}, "Too Many files on command line!"},
      {{"a.rlm", "/freq"}, "Invalid Option /freq !"},
      {{"a.rlm", "/b"}, "Invalid Option /b !"},
      {{"a.rlm", "/e"}, "Invalid Option /e !"},
      {{"/voc", "/one"}, "Both /voc AND /info (or /one) switches selected !"},
      {{"/i", "/v", "a.rlm"}, "Both /voc AND /info (or /one) switches selected !"},
      {{"/one"}, "No Files specified !"},
      {{"a.rlm", "/freq", "-1"}, "Value -1 for /freq is out of range (0 to 1000000)!"},
      {{"a.rlm", "/freq", "1000001"}, "Value 1000001 for /freq is out of range (0 to 1000000)!"},
      // A value switch takes the next word, but only as a number.
      {{"/b", "x.rlm", "in.rlm"}, "Invalid value x.rlm for /b !"},
      {{"a.rlm", "/e", "-3"}, "Value -3 for /e is out of range (0 to 2147483647)!"},
      {{"a.rlm", "/freq", "1000000", "/voc"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseError(c.args), c.error) << c.args[0];
}

TEST(RlmdeckCommandLine, LoadingErrorsEndWithStatusOne) {
  TempDir dir;
  // Nine bytes, one short of the ten-byte header, while the next file has the full length but one
  // wrong letter. Both must give the same error.
  WriteFileBytes(dir.File("short.rlm"), "Rilmar!\x1A\x01");
  WriteFileBytes(dir.File("magic.rlm"), "Rilmor!\x1A\x01\x0D");
  // Major revision 0 marks a development version. The revision line is printed before the refusal,
  // so it is part of the expected tail.
  RlmImageBuilder(0, 9).Write(dir.File("dev.rlm"));
  WriteFileBytes(dir.File("three.rlm"), ThreeBlocks());
  struct Case {
    std::vector<std::string> args;
    std::string tail;  // expected output after the banner
  } cases[] = {
      {{"/one", dir.File("missing.rlm")}, ErrorText("File not found")},
      {{"/one", dir.path()}, ErrorText("File not found")},
      {{"/one", dir.File("short.rlm")}, ErrorText("File is not in Rilmar format!")},
      {{"/one", dir.File("magic.rlm")}, ErrorText("File is not in Rilmar format!")},
      {{"/one", dir.File("dev.rlm")},
       "\nRilmar file revision 0.09\n" +
           ErrorText("Development versions of Rilmar format are not supported!")},
      {{"/one", "/b", "4", dir.File("three.rlm")},
       "\nRilmar file revision 1.13\nNumber of Blocks: 3\n\n-- Warning: Some blocks were *NOT* "
       "recognised!\n" + ErrorText("Invalid Starting Block")},
      {{"/one", "/e", "4", dir.File("three.rlm")},
       "\nRilmar file revision 1.13\nNumber of Blocks: 3\n\n-- Warning: Some blocks were *NOT* "
       "recognised!\n" + ErrorText("Invalid Ending Block")},
      {{"/one", "/b", "3", "/e", "2", dir.File("three.rlm")},
       "\nRilmar file revision 1.13\nNumber of Blocks: 3\n\n-- Warning: Some blocks were *NOT* "
       "recognised!\n" + ErrorText("Invalid Ending Block")},
      // Playback: the card is looked for before the image is opened.
      {{dir.File("missing.rlm")}, ErrorText("SoundBlaster could not be detected!")},
  };
  for (const auto& c : cases) {
    ProgramResult r = RunProgram("rlmdeck", c.args, "", "", {"RLMAUDIO=null", "BLASTER="});
    EXPECT_EQ(r.status, 1) << c.args.back();
    // Comparing the full output also proves that nothing is printed after the error.
    EXPECT_EQ(r.output, kBanner + c.tail) << c.args.back();
  }
}

TEST(RlmdeckRun, RangeAndOneLineListing) {
  TempDir dir;
  RlmImageBuilder().Unknown(0x18, "").Unknown(0x19, "ab").Unknown(0x29, "").Write(dir.File("u.rlm"));
  const std::string head =
      kBanner +
      "\nRilmar file revision 1.13\nNumber of Blocks: 3\n\n-- Warning: Some blocks were *NOT* "
      "recognised!\n\n";
  // The second column is the block's file offset in hex. The header takes 10 bytes (A), an empty
  // unknown block 5, for its id and length, which gives 15 (F), and the block with two data bytes
  // 7, which gives 22 (16).
  const std::string one = "  1-    A:    Unknown block 18 !\n";
  const std::string two = "  2-    F:    Unknown block 19 !\n";
  const std::string three = "  3-   16:    Unknown block 29 !\n";
  // Both ends of the range are inclusive. A start below 1 means the first block, and an end of 0
  // sets no limit, so "/e 0 /b 2" lists blocks 2 and 3.
  struct Case {
    std::vector<std::string> range;
    std::string listing;
  } cases[] = {
      {{}, one + two + three},
      {{"/b", "-2"}, one + two + three},
      {{"/b", "1", "/e", "3"}, one + two + three},
      {{"/b", "3", "/e", "3"}, three},
      {{"/e", "2"}, one + two},
      {{"/e", "0", "/b", "2"}, two + three},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.range;
    args.push_back("/one");
    args.push_back(dir.File("u.rlm"));
    ProgramResult r = RunProgram("rlmdeck", args);
    EXPECT_EQ(r.status, 0);
    // The head is the same for each range: the block count and the warning come from the scan of
    // the whole file, not from the blocks listed.
    EXPECT_EQ(r.output, head + c.listing);
  }
}

// An image without blocks leaves just the closing second, so the whole VOC file can be checked
// byte by byte.
TEST(RlmdeckRun, ConversionWritesTheClosingSecond) {
  TempDir dir;
  RlmImageBuilder().Write(dir.File("empty.rlm"));
  ProgramResult r = RunProgram("rlmdeck", {"/voc", "/freq", "8000", dir.File("empty.rlm")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, kBanner +
                          "\nRilmar file revision 1.13\nNumber of Blocks: 0\n"
                          "\nCreating .VOC file using 8000 Hz frequency.\n\n");
  std::string voc = ReadFileBytes(dir.File("empty.VOC"));
  // Header, type-1 opening block, one continuation block of 8000 low samples, terminator.
  ASSERT_EQ(voc.size(), 26u + 7 + 4 + 8000 + 4);
  // The time constant is 256 - 1000000 / 8000 = 131. The length of 3 covers that byte, the codec
  // byte and a single sample.
  EXPECT_EQ(voc.substr(26, 7), ByteString({1, 3, 0, 0, 131, 0, 0}));
  // The three length bytes are little-endian: 0x1F40 is 8000, one second at this rate.
  EXPECT_EQ(voc.substr(33, 4), ByteString({2, 0x40, 0x1F, 0}));
  EXPECT_EQ(voc.substr(37, 8000), std::string(8000, '\x10'));
  EXPECT_EQ(voc.substr(voc.size() - 4), std::string(4, '\0'));
}

TEST(RlmdeckRun, ReportModesTouchNoOutputFile) {
  TempDir dir;
  RlmImageBuilder().Write(dir.File("empty.rlm"));
  // The output name is accepted without complaint in both modes, yet no file may appear under it.
  for (const char* mode : {"/one", "/info"}) {
    ProgramResult r = RunProgram("rlmdeck", {mode, dir.File("empty.rlm"), dir.File("out.voc")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, kBanner + "\nRilmar file revision 1.13\nNumber of Blocks: 0\n\n");
    EXPECT_FALSE(FileExists(dir.File("out.voc")));
  }
}

TEST(RlmdeckRun, RefusesToOverwriteItsInput) {
  TempDir dir;
  // An input that already ends in .VOC is its own default output name, so the clash arises without
  // naming an output file.
  RlmImageBuilder().Write(dir.File("GAME.VOC"));
  std::string before = ReadFileBytes(dir.File("GAME.VOC"));
  ProgramResult r = RunProgram("rlmdeck", {"/voc", dir.File("GAME.VOC")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find(ErrorText("Output file " + dir.File("GAME.VOC") + " is the input file!")),
            std::string::npos);
  // The error alone is not enough: the input must not have been truncated before the check was
  // made.
  EXPECT_EQ(ReadFileBytes(dir.File("GAME.VOC")), before);
}

TEST(RlmdeckRun, AbsoluteAndRelativePathsAndSwitches) {
  TempDir dir;
  // The space and the dot in the folder name, and the second dot in game.x.rlm, check that only
  // the last extension of the file name is replaced.
  const std::string sub = dir.File("my tapes.v2");
  std::filesystem::create_directory(sub);
  RlmImageBuilder().Write(sub + "/game.x.rlm");
  struct Case {
    std::vector<std::string> args;
    std::string cwd;
    std::string voc;  // the VOC file expected, or empty for a report
    int status;
  } cases[] = {
      {{"/voc", sub + "/game.x.rlm"}, "", sub + "/game.x.VOC", 0},
      {{sub + "/game.x.rlm", "/voc", sub + "/out put.voc"}, "", sub + "/out put.voc", 0},
      {{"/v", "game.x.rlm", "rel.voc"}, sub, sub + "/rel.voc", 0},
      {{"/one", sub + "/game.x.rlm"}, "", "", 0},
      {{"/o", "/b", "1", "game.x.rlm"}, sub, "", 0},
      {{"/onex", "/1", "./game.x.rlm"}, sub, "", 0},
  };
  for (const auto& c : cases) {
    // Relative names are resolved against the working directory given here, which is why those
    // cases look for their output inside that folder.
    ProgramResult r = RunProgram("rlmdeck", c.args, "", c.cwd);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_EQ(r.output.find("-- Error"), std::string::npos) << r.output;
    if (!c.voc.empty()) {
      EXPECT_TRUE(FileExists(c.voc)) << c.voc;
    }
  }
  ProgramResult bad = RunProgram("rlmdeck", {"/nonsense", sub + "/game.x.rlm"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.output, kBanner + ErrorText("Invalid Option /nonsense !"));
}

TEST(RlmdeckRun, BlockRunningPastTheEndIsLeftOutWithAWarning) {
  TempDir dir;
  // In the second case 0xFFFFFFFB read as a signed number is -5, which would cancel the 5 bytes of
  // id and length and leave the scan on the same block. The cut block is not counted and, even
  // with an unknown id, does not raise the "not recognised" warning.
  struct Case {
    std::string tail;  // bytes after a description block
    std::string warnings;
  } cases[] = {
      {ByteString({0x10, 0, 0, 9, 0, 1, 2}), ""},
      // An unknown id whose length has its top bit set: left out, not stepped backwards.
      {std::string(1, 0x18) + Le4(0xFFFFFFFBu) + "x", ""},
      // Unknown ids before the cut still raise the scan's warning.
      {std::string(1, 0x18) + Le4(0) + ByteString({0x31, 1}),
       "\n-- Warning: Some blocks were *NOT* recognised!\n"},
  };
  for (const auto& c : cases) {
    std::string image = RlmImageBuilder().Description("x").Raw(c.tail).str();
    WriteFileBytes(dir.File("cut.rlm"), image);
    ProgramResult r = RunProgram("rlmdeck", {"/one", dir.File("cut.rlm")});
    // With a whole unknown block before the cut, two blocks are kept and the third is reported;
    // otherwise one is kept and the second reported. That unknown block sits at offset D: 10
    // header bytes plus 3 for the description.
    const bool unknown = !c.warnings.empty();
    EXPECT_EQ(r.status, 2);  // the block left out: the run knows its report incomplete
    EXPECT_EQ(r.output, kBanner + "\nRilmar file revision 1.13\nNumber of Blocks: " +
                            (unknown ? "2\n" : "1\n") + c.warnings +
                            "\n-- Warning: Block " + (unknown ? "3" : "2") +
                            " runs past the end of the file and is left out!\n\n"
                            "  1-    A:    Description: x\n" +
                            (unknown ? "  2-    D:    Unknown block 18 !\n" : ""));
  }
}

TEST(RlmdeckRun, UnwritableOutputIsAnErrorNamingTheFile) {
  TempDir dir;
  RlmImageBuilder().Write(dir.File("g.rlm"));
  const std::string out = dir.File("no such dir/g.voc");
  ProgramResult r = RunProgram("rlmdeck", {"/voc", dir.File("g.rlm"), out});
  EXPECT_EQ(r.status, 1);
  // The output file is created only after the image is loaded and the conversion line printed, so
  // both come before the error.
  EXPECT_EQ(r.output, kBanner +
                          "\nRilmar file revision 1.13\nNumber of Blocks: 0\n"
                          "\nCreating .VOC file using 30303 Hz frequency.\n\n" +
                          ErrorText("Could not create file " + out + " !"));
  // A full disk.
  ProgramResult full = RunProgram("rlmdeck", {"/voc", dir.File("g.rlm"), "/dev/full"});
  EXPECT_EQ(full.status, 1);
  // On Linux /dev/full can be opened but refuses the data with "no space left", so the message
  // speaks of writing, not of creating.
  EXPECT_NE(full.output.find(ErrorText("Could not write file /dev/full !")), std::string::npos);
}
