/*
 * Checks pulseout at two levels: command line parsing and pulse lengths are called directly, while
 * conversion, errors and playback run the built program in a temporary directory and judge its
 * exit status, printed text and files. Converted VOC files are decoded into runs of equal samples
 * and compared with run lengths worked out by hand. Playback is steered through the BLASTER and
 * RLMAUDIO environment variables, and its captured sound is held against a VOC conversion at the
 * same frequency.
 */
#include "pulseout/pulseout.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "shared/run/error.h"
#include "support/run_program.h"
#include "support/tap_builder.h"
#include "support/voc_runs.h"
#include "support/wav_file.h"

namespace {

// Two tests compare the whole output with this banner plus one line, so any additional message
// makes them fail.
const std::string kBanner = "\nC64 TAP to VOC Converter & Play C64 TAP v0.03b\n";

// Returns an empty string when the arguments are accepted, so an error case that starts to parse
// fails its comparison. Exceptions other than RunError pass through and fail the test.
std::string ParseError(const std::vector<std::string>& args) {
  pulseout::Run run;
  try {
    pulseout::ParseCommandLine(run, args);
  } catch (const RunError& e) {
    return e.text;
  }
  return "";
}

}  // namespace

TEST(PulseoutCommandLine, ModesFrequenciesAndNames) {
  struct Case {
    std::vector<std::string> args;
    // `voc` is 1 for conversion to a file and 0 for /play and /pause. The default frequency
    // depends on it, 30303 or 44100, and a /freq of 0 selects that default. An explicit frequency
    // holds whether it stands before or after /play. `fout` is filled in for playback too.
    int voc, freq;
    std::string fout;
  } cases[] = {
      {{"A.TAP"}, 1, 30303, "A.VOC"},
      {{"a.b.tap", "out.voc"}, 1, 30303, "out.voc"},
      {{"/freq", "22050", "A.TAP"}, 1, 22050, "A.VOC"},
      {{"/f", "8000Hz", "A.TAP"}, 1, 8000, "A.VOC"},
      {{"/freq", "0", "A.TAP"}, 1, 30303, "A.VOC"},
      {{"/freq", "1000000", "A.TAP"}, 1, 1000000, "A.VOC"},
      {{"/play", "A.TAP"}, 0, 44100, "A.VOC"},
      {{"/pause", "A.TAP"}, 0, 44100, "A.VOC"},
      {{"/play", "/freq", "22050", "A.TAP"}, 0, 22050, "A.VOC"},
      {{"/freq", "22050", "/play", "A.TAP"}, 0, 22050, "A.VOC"},
      {{"/play", "/freq", "0", "A.TAP"}, 0, 44100, "A.VOC"},
      // Absolute paths are file names.
      {{"/tmp/my tapes/game.v2.tap", "/tmp/out dir/x.voc"}, 1, 30303, "/tmp/out dir/x.voc"},
      {{"/tmp/my tapes/game.v2.tap"}, 1, 30303, "/tmp/my tapes/game.v2.VOC"},
  };
  for (const Case& c : cases) {
    pulseout::Run run;
    pulseout::ParseCommandLine(run, c.args);
    EXPECT_EQ(run.out.voc, c.voc) << c.args[0];
    EXPECT_EQ(run.out.freq, c.freq) << c.args[0];
    EXPECT_EQ(run.fout, c.fout) << c.args[0];
  }
}

// Switches are case sensitive, and the upper limit is inclusive: 1000000 is accepted in the test
// above, 1000001 is refused here.
TEST(PulseoutCommandLine, Errors) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"/PLAY", "A.TAP"}, "Invalid Option /PLAY !"},
      {{"/x", "A.TAP"}, "Invalid Option /x !"},
      {{"/", "A.TAP"}, "Invalid Option / !"},
      {{"A.TAP", "/freq"}, "Invalid Option /freq !"},
      {{"A.TAP", "B.VOC", "C"}, "Too Many files on command line!"},
      {{"/play"}, "No Files specified !"},
      {{"/freq", "-1", "A.TAP"}, "Value -1 for /freq is out of range (0 to 1000000)!"},
      {{"/freq", "1000001", "A.TAP"}, "Value 1000001 for /freq is out of range (0 to 1000000)!"},
      // A switch where the value belongs is not taken as the value.
      {{"/freq", "/play", "A.TAP"}, "Invalid value /play for /freq !"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseError(c.args), c.error);
}

TEST(Pulseout, PulseLengthsAtDefaultRate) {
  struct Case {
    uint8_t b;
    // The expected counts are b * freq / 123156, truncated, with byte 0 standing for 2550 units.
    // So 0x30 gives 48 * 30303 / 123156 = 11.8, hence 11, byte 0 gives 627.4, hence 627, and byte
    // 1 gives 0.2, hence no sample at all.
    int freq, samples;
  } cases[] = {{0x30, 30303, 11}, {0, 30303, 627}, {1, 30303, 0}, {255, 30303, 62},
               {1, 1000000, 8},   {0, 44100, 913}};
  for (const Case& c : cases) EXPECT_EQ(pulseout::PulseSamples(c.b, c.freq), c.samples) << int(c.b);
}

TEST(Pulseout, VocFileCarriesEachPulseLowThenHigh) {
  TempDir dir;
  WriteFileBytes(dir.File("game.tap"), TapFileBytes({0x30, 0, 1, 255, 0x30}));
  ProgramResult r = RunProgram("pulseout", {"game.tap"}, "", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, kBanner + "\nCreating .VOC file using 30303 Hz frequency.\n");
  VocContent voc = ParseVoc(ReadFileBytes(dir.File("game.VOC")));
  EXPECT_EQ(voc.freq, 30303);
  // 0x30: 11 samples, 5 low and 6 high; 0: 627; 1: none at all; 255: 62.
  RunList expected;
  // An odd sample goes to the high half: 11 splits into 5 and 6, 627 into 313 and 314.
  expected.Add(kLow, 5).Add(kHigh, 6).Add(kLow, 313).Add(kHigh, 314).Add(kLow, 31).Add(kHigh, 31);
  // The last run is the closing second of low level: as many samples as the frequency, 30303.
  expected.Add(kLow, 5).Add(kHigh, 6).Add(kLow, 30303);
  EXPECT_EQ(ToRuns(voc.samples), expected.runs());
}

TEST(Pulseout, EmptyTapGivesTheClosingSecondOnly) {
  TempDir dir;
  WriteFileBytes(dir.File("e.tap"), TapFileBytes({}));
  ProgramResult r = RunProgram("pulseout", {"/freq", "8000", "e.tap", "e.voc"}, "", dir.path());
  EXPECT_EQ(r.status, 0);
  VocContent voc = ParseVoc(ReadFileBytes(dir.File("e.voc")));
  // 8000 Hz fits the one-byte divisor of a type 1 sound block exactly: 256 - 1000000 / 8000 = 131.
  EXPECT_EQ(voc.opening_type, 1);
  EXPECT_EQ(ToRuns(voc.samples), RunList().Add(kLow, 8000).runs());
}

TEST(Pulseout, BadInputsEndWithAnError) {
  TempDir dir;
  // An empty TAP is just its 20-byte header, so 19 bytes are one too few.
  WriteFileBytes(dir.File("short.tap"), TapFileBytes({}).substr(0, 19));
  // Only the last letter of the 12-byte signature differs; the rest of the header and the data
  // stay valid.
  WriteFileBytes(dir.File("wrong.tap"), "C64-TAPE-RAX" + TapFileBytes({1, 2}).substr(12));
  WriteFileBytes(dir.File("ok.tap"), TapFileBytes({1, 2}));
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"none.tap"}, "File not found"},
      {{"short.tap"}, "File is not in C64 TAP format!"},
      {{"wrong.tap"}, "File is not in C64 TAP format!"},
      {{"ok.tap", "ok.tap"}, "Output file ok.tap is the input file!"},
      {{"ok.tap", "nodir/x.voc"}, "Could not create file nodir/x.voc !"},
      {{"/play", "ok.tap"}, "SoundBlaster could not be detected!"},
      {{"/q", "ok.tap"}, "Invalid Option /q !"},
  };
  for (const Case& c : cases) {
    // The environment is given for every run, so the /play case does not depend on the sound
    // settings of the machine running the tests.
    ProgramResult r = RunProgram("pulseout", c.args, "", dir.path(), {"BLASTER=", "RLMAUDIO=null"});
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_NE(r.output.find("\n-- Error: " + c.error + "\n"), std::string::npos) << r.output;
  }
  // Naming the input as output must be refused before the file is opened for writing, or its bytes
  // would be gone.
  EXPECT_EQ(ReadFileBytes(dir.File("ok.tap")), TapFileBytes({1, 2}));
}

TEST(Pulseout, AbsolutePathsWithDotsAndSpaces) {
  TempDir dir;
  std::string in = dir.File("my tapes.v1/game.side a.tap");
  std::string out = dir.File("out put.dir/side a.voc");
  // Both directories have to exist first: the program does not create them, as the nodir case
  // above shows.
  std::filesystem::create_directories(dir.File("my tapes.v1"));
  std::filesystem::create_directories(dir.File("out put.dir"));
  WriteFileBytes(in, TapFileBytes({0x30}));
  ProgramResult r = RunProgram("pulseout", {"/freq", "22050", in, out});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ParseVoc(ReadFileBytes(out)).freq, 22050);
  // Without an output name only the last extension is replaced, so the dots in the directory and
  // in "game.side a" survive.
  r = RunProgram("pulseout", {in});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(FileExists(dir.File("my tapes.v1/game.side a.VOC")));
}

// Playback through the emulated card, captured to a WAV file: the card first plays its silent
// half, then exactly the samples of the VOC conversion at the same frequency.
TEST(PulseoutPlay, CardPlaysTheSamplesOfTheVocConversion) {
  TempDir dir;
  WriteFileBytes(dir.File("g.tap"), TapFileBytes({0x30, 0, 0x30, 0x80}));
  const std::vector<std::string> env = {"BLASTER=A220 I5 D1", "RLMAUDIO=file:" + dir.File("card.wav")};
  ProgramResult r = RunProgram("pulseout", {"/play", "g.tap"}, "", dir.path(), env);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, kBanner + "\nStarting playback on SoundBlaster using 44100 Hz frequency.\n");
  // This has to be checked before the conversion below, which creates g.VOC itself.
  EXPECT_FALSE(FileExists(dir.File("g.VOC")));
  WavCapture card = ReadWav(dir.File("card.wav"));
  ASSERT_TRUE(card.ok);

  // 44100 is the playback default, given explicitly here because conversion would otherwise use
  // 30303 and yield other sample counts.
  ASSERT_EQ(RunProgram("pulseout", {"/freq", "44100", "g.tap"}, "", dir.path()).status, 0);
  VocContent voc = ParseVoc(ReadFileBytes(dir.File("g.VOC")));
  const std::string generated(voc.samples.begin(), voc.samples.end());
  // 0x30 is 17 samples at 44100 Hz (8 low, 9 high), a 0 byte 913 (456 low, 457 high).
  EXPECT_EQ(generated.substr(0, 17 + 913), std::string(8, kLow) + std::string(9, kHigh) +
                                               std::string(456, kLow) + std::string(457, kHigh));
  // The last pulse, 0x80, is 128 * 44100 / 123156 = 45 samples, 22 low and 23 high. Asking for
  // more than 34 of them makes the capture reach into its high half, so the comparison below
  // covers both levels of every pulse. The exact end of the capture is left open.
  ASSERT_GT(card.samples.size(), 1024u + 17 + 913 + 17 + 34);
  EXPECT_EQ(card.samples.substr(0, 1024), std::string(1024, kSilence));
  EXPECT_EQ(card.samples.substr(1024), generated.substr(0, card.samples.size() - 1024));
}

TEST(PulseoutPlay, KeyStopsPlayback) {
  TempDir dir;
  // Each 0 byte is 2550 * 22050 / 123156 = 456 samples, so 2000 of them last about 41 seconds,
  // which leaves ample sound still to play when the key is read.
  WriteFileBytes(dir.File("g.tap"), TapFileBytes(std::vector<uint8_t>(2000, 0)));
  const std::vector<std::string> env = {"BLASTER=A220 I5 D1", "RLMAUDIO=null"};
  // The "x" is the program's input and acts as the key press, which ends the run as an error with
  // status 1.
  ProgramResult r = RunProgram("pulseout", {"/play", "/freq", "22050", "g.tap"}, "x", dir.path(), env);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("using 22050 Hz frequency.\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\n-- Error: Key pressed!\n"), std::string::npos) << r.output;
}
