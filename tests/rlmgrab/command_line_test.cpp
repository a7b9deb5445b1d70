/*
 * Tests the command line of rlmgrab on two levels. The first tests call ParseCommandLine on a
 * fresh Grab and look at the fields it sets, the file names it derives or the RunError it throws.
 * The others start the program and compare exit status, console text and the files left on disk.
 * The whole runs share one temporary directory, and the checks after the loop read images written
 * by runs inside it, so those cases must stay in the table with their output names.
 */
#include "grab_harness.h"
#include "shared/run/error.h"
#include "support/voc_builder.h"

using rlmgrab::Grab;
using rlmgrab::ParseCommandLine;
using enum rlmgrab::LoaderType;

namespace {

const std::string kBanner = "\nVOC or C64 TAP to RLM Converter v0.07b\n";

// A small tape the ROM loader decodes: a header's first copy.
std::string OneRomBlockTap() {
  // The closing gap of 700000 is a fifth of a second; WholeRuns finds it again as the pause of the
  // decoded block.
  C64Tape t;
  t.Gap(100000).RomCopy(RomHeaderBytes(true, 1, 0x0801, 0x0900, "X"), 100, 0).Gap(700000);
  return t.ToTapFile();
}

}  // namespace

// Covers value switches, shortened keys and the effect of switch order. /rom sets the count
// outright, so after /joe it leaves 2, while /joe after /rom 2 raises the count by 4 to 6. /zoi
// also selects the 180 loader and must leave zero at 2550, although /z alone is the switch for
// that value. The SelectLoader cases pass /rom 0 so that the choice is between the named loaders,
// and there the order of the switches does not decide.
TEST(CommandLine, SwitchesSetTheirValues) {
  struct Case {
    std::vector<std::string> args;
    // A plain function pointer is enough because the lambdas capture nothing; a check that needs
    // outside data would not convert to it.
    void (*check)(const Grab&);
  } cases[] = {
      {{"/tresh", "140", "a.voc"}, [](const Grab& g) { EXPECT_EQ(g.Treshold, 140); }},
      {{"/tx", "200", "a.voc"}, [](const Grab& g) { EXPECT_EQ(g.Treshold, 200); }},
      {{"/pilot", "1000", "a.voc"}, [](const Grab& g) { EXPECT_EQ(g.MIN_ROM_PILOT, 1000); }},
      {{"/zero", "255", "a.tap"}, [](const Grab& g) { EXPECT_EQ(g.zero, 255); }},
      {{"/z", "100", "a.tap"}, [](const Grab& g) { EXPECT_EQ(g.zero, 100); }},
      {{"/zoi", "a.tap"},
       [](const Grab& g) { EXPECT_TRUE(g.chosen[kZoids] == 1 && g.chosen[k180] == 1 && g.zero == 2550); }},
      {{"/rain", "a.tap"},
       [](const Grab& g) { EXPECT_TRUE(g.chosen[kRainbird] == 1 && g.chosen[kRom] == 4); }},
      {{"/r", "3", "a.tap"}, [](const Grab& g) { EXPECT_EQ(g.chosen[kRom], 3); }},
      {{"/rom", "-1", "a.tap"}, [](const Grab& g) { EXPECT_EQ(g.chosen[kRom], -1); }},
      // Every negative count never runs out; it is kept where counting down cannot overflow.
      {{"/rom", "-2147483648", "a.tap"}, [](const Grab& g) { EXPECT_EQ(g.chosen[kRom], -1); }},
      {{"/joe", "/rom", "2", "a.tap"},
       [](const Grab& g) { EXPECT_TRUE(g.chosen[kPlayers] == 1 && g.chosen[kRom] == 2); }},
      {{"/rom", "2", "/joe", "a.tap"},
       [](const Grab& g) { EXPECT_TRUE(g.chosen[kPlayers] == 1 && g.chosen[kRom] == 6); }},
      {{"/stt", "/180", "/720", "/ace", "/e", "/nova", "/mast", "/ket", "a.tap"},
       [](const Grab& g) {
         // Each of these switches must set its own loader to 1 even when all of them are given
         // together.
         for (const int32_t t : {kStt, k180, k720, kAce, kErebus, kNova, kMastertronic, kKettle})
           EXPECT_EQ(g.chosen[t], 1) << t;
       }},
      // Where two switches share a letter, the longer key is meant.
      {{"/rob", "a.voc"}, [](const Grab& g) { EXPECT_TRUE(g.robust && g.chosen[kRom] == 4); }},
      {{"/ro", "3", "a.tap"}, [](const Grab& g) { EXPECT_TRUE(!g.robust && g.chosen[kRom] == 3); }},
      {{"/au", "a.tap"}, [](const Grab& g) { EXPECT_TRUE(g.auto_scan && g.chosen[kAce] == 0); }},
      {{"/a", "a.tap"}, [](const Grab& g) { EXPECT_TRUE(!g.auto_scan && g.chosen[kAce] == 1); }},
      {{"/ocean", "3", "a.tap"}, [](const Grab& g) { EXPECT_EQ(g.chosen[kOcean], 3); }},
      {{"/ket", "/stt", "/rom", "0", "a.tap"},
       [](const Grab& g) { EXPECT_EQ(rlmgrab::SelectLoader(g), kKettle); }},
      {{"/zoi", "/rom", "0", "a.tap"},
       [](const Grab& g) { EXPECT_EQ(rlmgrab::SelectLoader(g), kZoids); }},
  };
  for (auto& c : cases) {
    Grab g;
    ASSERT_TRUE(ParseCommandLine(g, c.args)) << c.args[0];
    c.check(g);
  }
}

// A leading slash does not make an argument a switch if another slash follows: "/a/b.tap" is a
// file although /a is a key. The default output replaces only the extension of the last path part,
// so "dir.x/tape" becomes "dir.x/tape.rlm" and the dot in the directory stays.
TEST(CommandLine, FileNamesAndDefaultOutput) {
  struct Case {
    std::vector<std::string> args;
    const char* finp;
    const char* fout;
  } cases[] = {
      {{"TAPE.TAP"}, "TAPE.TAP", "TAPE.rlm"},
      {{"/tmp/my tapes.v2/side a.voc"}, "/tmp/my tapes.v2/side a.voc", "/tmp/my tapes.v2/side a.rlm"},
      {{"/stt", "/a/b.tap", "/c d/e.f.rlm"}, "/a/b.tap", "/c d/e.f.rlm"},
      {{"//game.tap"}, "//game.tap", "//game.rlm"},
      {{"dir.x/tape"}, "dir.x/tape", "dir.x/tape.rlm"},
  };
  for (auto& c : cases) {
    Grab g;
    ASSERT_TRUE(ParseCommandLine(g, c.args));
    EXPECT_EQ(g.finp, c.finp);
    EXPECT_EQ(g.fout, c.fout);
  }
}

// Keys are case-sensitive, so /T is refused although /tresh exists. A switch at the end of the
// line without its value is reported as an invalid option, whereas a value that is no number gets
// its own message. What follows /rom is taken as its value even if it looks like a path.
TEST(CommandLine, ErrorsAndUsage) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"/T", "200", "a.tap"}, "Invalid Option /T !"},
      {{"/voc", "a.tap"}, "Invalid Option /voc !"},
      {{"/", "a.tap"}, "Invalid Option / !"},
      {{"a.tap", "/tresh"}, "Invalid Option /tresh !"},
      {{"a.tap", "/ocean"}, "Invalid Option /ocean !"},
      {{"/rom", "/x/y", "a.tap"}, "Invalid value /x/y for /rom !"},
      {{"a.tap", "b.rlm", "c.rlm"}, "Too Many files on command line!"},
      {{"/stt"}, "No Files specified !"},
  };
  for (const auto& [args, text] : cases) {
    Grab g;
    try {
      ParseCommandLine(g, args);
      // Without this a call that returns normally would pass the test unnoticed.
      ADD_FAILURE() << "no error for " << text;
    } catch (const RunError& e) {
      EXPECT_EQ(e.text, text);
    }
  }
  // The usage text, every line as it has always been.
  const std::string usage =
      "\nUsage: RLMGRAB [Switches] FILE.VOC | FILE.TAP [OUTPUT.RLM]\n\n"
      "       Switches:  /tresh n  Set Treshold value to n [0-255] (VOC only)\n"
      "                  /chan  n  Use channel n of WAV/FLAC/AIFF input (0 = mix all)\n"
      "                  /u        Upside down: invert the input signal\n"
      "                  /pilot n  Set Minimal No. of ROM Pilot Waves to n (0-65535)\n"
      "                  /zero  n  Set 'Zero' of TAP files to n (1-65535, default 2550)\n"
      "                  /rom   n  First Read n ROM Saved blocks (default 4)\n"
      "                  /stt      Standard Turbo Tape\n"
      "                  /180      180 Loader\n"
      "                  /720      720 Degress Loader\n"
      "                  /ace      Ace of Aces Loader\n"
      "                  /auto     Search every loader over the whole tape\n"
      "                  /joe      Players Loader\n"
      "                  /nova     NovaLoad\n"
      "                  /ocean n  Ocean/Imagine Loader Type n (1-3) \n"
      "                  /mast     Mastertronic Loader\n"
      "                  /ket      Kettle Loader\n"
      "                  /rain     Rainbird Loader\n"
      "                  /zoi      Zoids Loader\n"
      "                  /y        Yes: replace an existing output file\n"
      "                  /robust   Robust front end for worn or noisy tapes (VOC only)\n"
      "                  /hist     Chart the wave lengths; writes no output file\n"
      "\nExit status: 0 complete, 1 error (no file changed), 2 written but incomplete\n";
  // The first element names its type because the nested {"-h"} gives the compiler nothing to
  // deduce the list's type from. No arguments and -h both count as success, with status 0.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-h"}}) {
    ProgramResult r = RunProgram("rlmgrab", args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, kBanner + usage);
  }
}

TEST(CommandLine, WholeRuns) {
  TempDir dir;
  const std::string tap = dir.File("my tape.v1.tap");
  WriteFileBytes(tap, OneRomBlockTap());
  // The signature differs from that of a C64 TAP file in its last letter, which must be enough to
  // refuse the file.
  WriteFileBytes(dir.File("bad.tap"), "C64-TAPE-RAX........");
  // In a VOC file a block of type 2 only continues earlier sound and has no sampling rate of its
  // own, so this file never states one.
  WriteFileBytes(dir.File("norate.voc"), VocBuilder().Sound2({1, 2, 3}).Terminator().Bytes());
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string tail;  // how the output ends
  } cases[] = {
      {{dir.File("none.tap")}, 1, "\n-- Error: Input file not found!\n"},
      {{dir.File("bad.tap")}, 1, "\n-- Error: Input file corrupt or in a wrong format!\n"},
      {{dir.File("norate.voc")}, 1,
       "\n-- Error: Input file has no sampling rate, its waves cannot be measured!\n"},
      {{tap, tap}, 1, "\n-- Error: Output file " + tap + " is the input file!\n"},
      {{"/rom", "0", tap, dir.File("empty.rlm")}, 1,
       "\n-- Error: No blocks found... please consult the documentation!\n"},
      {{tap}, 0, "L C\xFB \n"},
      {{"/rom", "1", tap, dir.File("out put.v2.rlm")}, 0, "L C\xFB \n"},
      {{tap, dir.File("no such dir/out.rlm")}, 1,
       "\n-- Error: Could not create file " + dir.File("no such dir/out.rlm") + " !\n"},
  };
  for (const auto& c : cases) {
    // The C locale keeps the marks as single bytes, so a good checksum ends the output as 0xFB.
    ProgramResult r = RunProgram("rlmgrab", c.args, "", "", {"LC_ALL=C"});
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_TRUE(r.output.ends_with(c.tail)) << r.output;
  }
  // The default output lies beside the input; the image of the no-blocks run holds only the
  // header and the hardware-type block.
  const std::string image = ReadFileBytes(dir.File("my tape.v1.rlm"));
  ASSERT_GT(image.size(), 15u);
  // The 10-byte header is followed by the hardware block: id 0x33, one entry, three bytes. The
  // explicit length 15 is needed because the literal contains a zero byte, where the string would
  // otherwise end.
  EXPECT_EQ(image.substr(0, 15), std::string("Rilmar!\x1A\x01\x0D\x33\x01\x00\x1C\x01", 15));
  // The run without blocks ends with status 1 but still leaves its output file behind.
  EXPECT_EQ(ReadFileBytes(dir.File("empty.rlm")), image.substr(0, 15));
  // The input must be unchanged after all runs, including the one that named it as its own output.
  EXPECT_EQ(ReadFileBytes(tap), OneRomBlockTap());
  // The same block, with the pause 0: that run ended when no loader was left, the other one
  // when its pilot search reached the end of the input.
  const std::string named = ReadFileBytes(dir.File("out put.v2.rlm"));
  // Skips the 15 bytes before the first data block, its id and 0x23 bytes of its body, which gives
  // offset 51. The two bytes there are the only ones in which the two images may differ.
  const size_t pause_at = 15 + 1 + 0x23;
  ASSERT_EQ(named.size(), image.size());
  EXPECT_EQ(named.substr(0, pause_at), image.substr(0, pause_at));
  EXPECT_EQ(named.substr(pause_at, 2), std::string(2, '\0'));
  // The gap of 700000 is 200 ms at 3500000 to the second, and the image stores it as 199.
  EXPECT_EQ(Get2(reinterpret_cast<const uint8_t*>(image.data()) + pause_at), 199);
  EXPECT_EQ(named.substr(pause_at + 2), image.substr(pause_at + 2));
  // With a UTF-8 console the marks are the characters they show in the DOS code page.
  ProgramResult utf = RunProgram("rlmgrab", {tap, dir.File("u.rlm")}, "", "", {"LC_ALL=C.UTF-8"});
  // U+221A is the character that code page 437 shows for 0xFB. This run writes to a new name, so
  // it does not meet an output file from the cases above.
  EXPECT_TRUE(utf.output.ends_with("L C\u221A \n")) << utf.output;
}
