// An output the user names *.wav (any case) is a WAV file for rlmdeck and pulseout unless a switch
// chose the mode; /voc against such a name warns. Other names behave as before.
#include <gtest/gtest.h>

#include "shared/formats/wav_name.h"
#include "support/example_tape.h"
#include "support/run_program.h"
#include "support/tap_builder.h"

namespace {

struct Case {
  const char* program;
  std::vector<std::string> named;      // command line of the run under test (in.x, then names)
  std::vector<std::string> reference;  // command line that writes the expected bytes to ref
  bool warns;                          // the run prints the /voc warning
};

}  // namespace

TEST(WavName, WhichNamesAreWavNames) {
  EXPECT_TRUE(NamesWavFile("out.wav"));
  EXPECT_TRUE(NamesWavFile("dir.x/OUT.Wav"));
  EXPECT_FALSE(NamesWavFile("out.wav.voc"));
  EXPECT_FALSE(NamesWavFile("wav"));
  EXPECT_FALSE(NamesWavFile("dir.wav/out"));
  EXPECT_FALSE(NamesWavFile("dir/.wav"));
}

TEST(WavName, TheOutputFormatFollowsTheName) {
  const Case cases[] = {
      {"rlmdeck", {"in.rlm", "out.wav"}, {"/wav", "in.rlm", "ref"}, false},
      {"rlmdeck", {"/freq", "22050", "in.rlm", "OUT.WAV"}, {"/wav", "/freq", "22050", "in.rlm", "ref"}, false},
      {"rlmdeck", {"/voc", "in.rlm", "out.wav"}, {"/voc", "in.rlm", "ref"}, true},
      {"rlmdeck", {"/wav", "/voc", "in.rlm", "out.wav"}, {"/voc", "in.rlm", "ref"}, true},
      {"rlmdeck", {"/voc", "in.rlm", "out.voc"}, {"/voc", "in.rlm", "ref"}, false},
      {"pulseout", {"in.tap", "out.Wav"}, {"/wav", "in.tap", "ref"}, false},
      {"pulseout", {"/freq", "8000", "in.tap", "out.wav"}, {"/wav", "/freq", "8000", "in.tap", "ref"}, false},
      {"pulseout", {"in.tap", "out.voc"}, {"in.tap", "ref"}, false},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.named) line += w + " ";
    SCOPED_TRACE(std::string(c.program) + " " + line);
    TempDir dir;
    WriteFileBytes(dir.File("in.rlm"), ExampleTape());
    WriteFileBytes(dir.File("in.tap"), TapFileBytes({30, 40, 50, 0, 60, 255, 1}));
    const ProgramResult ref = RunProgram(c.program, c.reference, "", dir.path());
    ASSERT_EQ(ref.status, 0) << ref.output;
    const ProgramResult r = RunProgram(c.program, c.named, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ReadFileBytes(dir.File(c.named.back())), ReadFileBytes(dir.File("ref")));
    EXPECT_EQ(r.output.find("-- Warning: /voc writes a VOC file") != std::string::npos, c.warns)
        << r.output;
  }
}

TEST(WavName, ReportsAndPlaybackSwitchesKeepTheirMode) {
  TempDir dir;
  WriteFileBytes(dir.File("in.rlm"), ExampleTape());
  WriteFileBytes(dir.File("in.tap"), TapFileBytes({30, 40, 50}));
  ProgramResult r = RunProgram("rlmdeck", {"/one", "in.rlm", "out.wav"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Title: Rilmar Example Tape"), std::string::npos);
  EXPECT_FALSE(FileExists(dir.File("out.wav")));
  r = RunProgram("pulseout", {"/play", "in.tap", "out.wav"}, "", dir.path(),
                 {"BLASTER=A220 I5 D1", "RLMAUDIO=null"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Starting playback on SoundBlaster"), std::string::npos);
  EXPECT_FALSE(FileExists(dir.File("out.wav")));
}
