// rlmgrab decoding WAV, FLAC and AIFF samplings (written by sox) into the same image as the VOC
// of the same signal; channels, the inverted signal, content before name, damaged files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grab_harness.h"
#include "shared/formats/sound_file.h"
#include "support/run_program.h"
#include "support/sound_files.h"
#include "support/voc_builder.h"

namespace {

constexpr int kRate = 44100;

// A ROM-saved program (header and data, two copies each) followed by a Standard Turbo Tape
// block: every block kind the default run and /stt decode.
std::vector<uint8_t> TapeSamples() {
  C64Tape t;
  t.Gap(200000);
  t.RomCopy(RomHeaderBytes(true, 1, 0x0801, 0x0820, "SOUND TEST"), 300, 0).Gap(200000);
  t.RomCopy(RomHeaderBytes(false, 1, 0x0801, 0x0820, "SOUND TEST"), 100, 40).Gap(300000);
  std::vector<uint8_t> payload;
  for (int i = 0; i < 31; ++i) payload.push_back(static_cast<uint8_t>(i * 11));
  t.RomCopy(RomDataBytes(true, payload), 300, 0).Gap(200000);
  t.RomCopy(RomDataBytes(false, payload), 100, 40).Gap(400000);
  // Standard Turbo Tape: a header naming the data's addresses, then the data block.
  std::vector<uint8_t> head = {0x09, 8, 7, 6, 5, 4, 3, 2, 1, 0x01, 0x01, 0x08, 0x28, 0x08, 0x00};
  for (char ch : std::string("TURBO SOUND     ")) head.push_back(static_cast<uint8_t>(ch));
  head.push_back(0x00);
  std::vector<uint8_t> data = {0x09, 8, 7, 6, 5, 4, 3, 2, 1, 0x00};
  for (int i = 0; i < 40; ++i) data.push_back(static_cast<uint8_t>(0xA0 + i));
  t.TurboBlock(TurboFormat{}, 0x02, 100, head).Gap(700000);
  t.TurboBlock(TurboFormat{}, 0x02, 100, data).Gap(700000);
  return t.ToSamples(kRate);
}

std::string VocOf(const std::vector<uint8_t>& samples) {
  return VocBuilder().Sound9(kRate, samples).Terminator().Bytes();
}

class GrabSound : public testing::Test {
 protected:
  void SetUp() override {
    if (!SoundFileSupport()) GTEST_SKIP() << "built without libsndfile";
    WriteFileBytes(dir.File("ref.voc"), VocOf(TapeSamples()));
    ProgramResult r = Grab({"ref.voc"});
    ASSERT_EQ(r.status, 0) << r.output;
    reference = ReadFileBytes(dir.File("ref.rlm"));
    reference_report = Report(r.output);
    // The hardware block, 4 ROM blocks and the two turbo blocks.
    ASSERT_EQ(grabtest::ParseImage(reference).size(), 1u + 4 + 2) << r.output;
  }
  // Runs rlmgrab with Standard Turbo Tape selected and `args`.
  ProgramResult Grab(std::vector<std::string> args) {
    args.insert(args.begin(), "/stt");
    return RunProgram("rlmgrab", args, "", dir.path(), {"LC_ALL=C"});
  }
  // The block lines, after the loading lines.
  static std::string Report(const std::string& output) {
    const size_t at = output.find("\nCreating 1.13");
    return at == std::string::npos ? output : output.substr(at);
  }
  TempDir dir;
  std::string reference;         // the image decoded from the VOC
  std::string reference_report;  // its report lines
};

}  // namespace

TEST_F(GrabSound, SamplingsDecodeToTheImageOfTheVoc) {
  if (!HaveSox()) GTEST_SKIP() << "sox not installed";
  const std::vector<uint8_t> sig = TapeSamples();
  const std::vector<uint8_t> hum(sig.size(), 0x90);
  struct Case {
    std::string file;
    std::vector<std::vector<uint8_t>> channels;
    std::string format;
    std::vector<std::string> switches;
  } cases[] = {
      {"tape.flac", {sig}, "-b 16", {}},
      {"tape.wav", {sig}, "", {}},
      {"tape24.wav", {sig}, "-b 24", {}},
      {"tape.aiff", {sig}, "-b 16", {}},
      // A sampling named like a TAP file is still a sampling.
      {"tape.tap", {sig}, "-t flac -b 16", {}},
      {"left.wav", {sig, hum}, "-b 16", {}},
      {"right.flac", {hum, sig}, "-b 16", {"/chan", "2"}},
      {"mixed.wav", {sig, sig}, "-b 16", {"/c", "0"}},
      {"inverted.flac", {Inverted(sig)}, "-b 16", {"/u"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SoxWrite(c.channels, kRate, dir.File(c.file), c.format)) << c.file;
    std::vector<std::string> args = c.switches;
    args.push_back(c.file);
    args.push_back("out.rlm");
    ProgramResult r = Grab(args);
    ASSERT_EQ(r.status, 0) << c.file << r.output;
    EXPECT_NE(r.output.find("\nSampling Rate: 44100 Hz\nLoading File ("), std::string::npos) << r.output;
    EXPECT_EQ(Report(r.output), reference_report) << c.file;
    EXPECT_EQ(ReadFileBytes(dir.File("out.rlm")), reference) << c.file;
  }
}

TEST_F(GrabSound, UpsideDownVoc) {
  WriteFileBytes(dir.File("inv.voc"), VocOf(Inverted(TapeSamples())));
  ProgramResult r = Grab({"/u", "inv.voc"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadFileBytes(dir.File("inv.rlm")), reference);
}

TEST_F(GrabSound, DamagedSamplingsAndMissingChannels) {
  const std::string data(100, '\x10');
  WriteFileBytes(dir.File("cut.wav"), HandMadeWav(1, kRate, 1, 100, data).substr(0, 30));
  WriteFileBytes(dir.File("nochan.wav"), HandMadeWav(0, kRate, 1, 100, data));
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"cut.wav"}, "Input file corrupt or in a wrong format!"},
      {{"nochan.wav"}, "Input file corrupt or in a wrong format!"},
      {{"/chan", "2", "ref.voc"}, "Channel 2 does not exist: the file has 1 channel(s)!"},
      {{"ref.voc", "/chan"}, "Invalid Option /chan !"},
  };
  for (const Case& c : cases) {
    ProgramResult r = Grab(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_TRUE(r.output.ends_with("\n-- Error: " + c.error + "\n")) << r.output;
  }
  EXPECT_FALSE(FileExists(dir.File("cut.rlm")));
}

TEST(GrabSoundSwitches, ParsedAndListed) {
  rlmgrab::Grab g;
  ASSERT_TRUE(rlmgrab::ParseCommandLine(g, {"/u", "/chan", "0", "/tmp/a b/c.d.flac"}));
  EXPECT_TRUE(g.input.upside_down);
  EXPECT_EQ(g.input.chan, 0);
  EXPECT_EQ(g.fout, "/tmp/a b/c.d.rlm");
  rlmgrab::Grab plain;
  ASSERT_TRUE(rlmgrab::ParseCommandLine(plain, {"a.flac"}));
  EXPECT_FALSE(plain.input.upside_down);
  EXPECT_EQ(plain.input.chan, 1);
  ProgramResult r = RunProgram("rlmgrab", {});
  EXPECT_NE(r.output.find("(VOC only)\n"
                          "                  /chan  n  Use channel n of WAV/FLAC/AIFF input (0 = mix all)\n"
                          "                  /u        Upside down: invert the input signal\n"
                          "                  /pilot n"),
            std::string::npos)
      << r.output;
}
