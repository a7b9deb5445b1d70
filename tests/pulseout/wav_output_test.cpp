// pulseout's WAV output ("/wav") and inverted signal ("/u"), compared with its VOC output.
#include <gtest/gtest.h>

#include "pulseout/pulseout.h"
#include "shared/run/error.h"
#include "support/run_program.h"
#include "support/tap_builder.h"
#include "support/voc_runs.h"
#include "support/wav_file.h"

namespace {

// Exercises pulseout in two ways: the switch test calls ParseCommandLine in-process and reads the
// fields it sets, while the others run the whole program and compare its text or files. The
// conversion tests write a small tape into a temporary folder and convert it once to VOC and once
// to WAV at the same sampling rate, so both results can be held against the same samples. Both
// runs can share the folder because the default output names differ in their extension.
const std::string kBanner = "\nC64 TAP to VOC Converter & Play C64 TAP v0.03b\n";

// Pulses of every kind (a 0 byte among them), long enough to fill several VOC blocks.
std::vector<uint8_t> Pulses() {
  // Apart from the zeros, values run from 0x20 to 0x20 + 199 = 231, so they fit in a byte and the
  // cast never makes another 0.
  std::vector<uint8_t> p;
  for (int i = 0; i < 4000; ++i) p.push_back(static_cast<uint8_t>(i % 7 == 0 ? 0 : 0x20 + i % 200));
  return p;
}

}  // namespace

TEST(PulseoutWav, UsageLists) {
  ProgramResult r = RunProgram("pulseout", {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, kBanner +
                          "\nUsage: PULSEOUT [switches] FILE.TAP [OUTPUT.VOC]\n\n"
                          "       Switches:  /play     Output to SB instead of .VOC conversion\n"
                          "                  /wav      Create a .WAV file instead of .VOC\n"
                          "                  /freq n   Set sampling frequency to n Hz (up to 1000000)\n"
                          "                  /u        Upside down: invert the output signal\n"
                          "                  /y        Yes: replace an existing output file\n"
                          "\nExit status: 0 complete, 1 error (no file changed), 2 written but incomplete\n");
}

TEST(PulseoutWav, SwitchesFrequencyAndOutputName) {
  struct Case {
    std::vector<std::string> args;
    int voc, wav, freq, upside_down;
    std::string fout;
  } cases[] = {
      {{"/wav", "A.TAP"}, 1, 1, 44100, 0, "A.WAV"},
      {{"/w", "/freq", "22050", "A.TAP"}, 1, 1, 22050, 0, "A.WAV"},
      {{"/freq", "22050", "/wav", "A.TAP", "/tmp/a b/o.v.wav"}, 1, 1, 22050, 0, "/tmp/a b/o.v.wav"},
      {{"/wav", "/play", "A.TAP"}, 0, 0, 44100, 0, "A.VOC"},
      {{"/play", "/wav", "A.TAP"}, 1, 1, 44100, 0, "A.WAV"},
      {{"/u", "A.TAP"}, 1, 0, 30303, 1, "A.VOC"},
  };
  // Of /wav and /play the later one wins, in the output name too: "/wav /play" leaves A.VOC,
  // "/play /wav" gives A.WAV. A /freq before /wav still beats the 44100 default.
  for (const Case& c : cases) {
    pulseout::Run run;
    pulseout::ParseCommandLine(run, c.args);
    EXPECT_EQ(run.out.voc, c.voc) << c.args[0];
    EXPECT_EQ(run.out.wav, c.wav) << c.args[0];
    EXPECT_EQ(run.out.freq, c.freq) << c.args[0];
    EXPECT_EQ(run.out.upside_down, c.upside_down) << c.args[0];
    EXPECT_EQ(run.fout, c.fout) << c.args[0];
  }
  pulseout::Run run;
  try {
    // Case matters in switches: /WAV has to throw, and a normal return would reach ADD_FAILURE.
    pulseout::ParseCommandLine(run, {"/WAV", "A.TAP"});
    ADD_FAILURE() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.text, "Invalid Option /WAV !");
  }
}

TEST(PulseoutWav, WavHoldsTheSamplesOfTheVoc) {
  TempDir dir;
  WriteFileBytes(dir.File("g.tap"), TapFileBytes(Pulses()));
  ProgramResult wav = RunProgram("pulseout", {"/wav", "g.tap"}, "", dir.path());
  ASSERT_EQ(wav.status, 0) << wav.output;
  EXPECT_EQ(wav.output, kBanner + "\nCreating .WAV file using 44100 Hz frequency.\n");
  // VOC output defaults to 30303 Hz; without this rate the two files would hold different numbers
  // of samples.
  ASSERT_EQ(RunProgram("pulseout", {"/f", "44100", "g.tap"}, "", dir.path()).status, 0);

  const VocContent voc = ParseVoc(ReadFileBytes(dir.File("g.VOC")));
  // Several blocks are needed for the comparison to cross VOC block boundaries.
  ASSERT_GT(voc.block_counts.size(), 2u);
  const WavCapture w = ReadWav(dir.File("g.WAV"));
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.rate, 44100);
  EXPECT_EQ(w.samples, std::string(voc.samples.begin(), voc.samples.end()));
  EXPECT_EQ(ReadFileBytes(dir.File("g.WAV")).size(), 44 + voc.samples.size());
}

TEST(PulseoutWav, UpsideDownStartsEveryPulseHigh) {
  TempDir dir;
  WriteFileBytes(dir.File("g.tap"), TapFileBytes({0x30, 0, 0x30}));
  ASSERT_EQ(RunProgram("pulseout", {"/u", "g.tap"}, "", dir.path()).status, 0);
  ASSERT_EQ(RunProgram("pulseout", {"/wav", "/u", "/freq", "30303", "g.tap"}, "", dir.path()).status, 0);
  // 0x30 is 11 samples at 30303 Hz (5, then 6), a 0 byte 627 (313, then 314).
  RunList expected;
  expected.Add(kHigh, 5).Add(kLow, 6).Add(kHigh, 313).Add(kLow, 314).Add(kHigh, 5).Add(kLow, 6);
  // The closing second is inverted as well: 30303 samples at the high level.
  expected.Add(kHigh, 30303);
  const VocContent voc = ParseVoc(ReadFileBytes(dir.File("g.VOC")));
  EXPECT_EQ(ToRuns(voc.samples), expected.runs());
  const std::string wav = ReadWav(dir.File("g.WAV")).samples;
  EXPECT_EQ(ToRuns(std::vector<uint8_t>(wav.begin(), wav.end())), expected.runs());
}
