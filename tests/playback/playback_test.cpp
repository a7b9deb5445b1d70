// Whole-program playback through the emulated card: what rlmdeck and pulseout play, captured
// with RLMAUDIO=file:, against what they write with /voc at the same frequency.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/rlm_image_builder.h"
#include "support/run_program.h"
#include "support/tap_builder.h"
#include "support/voc_runs.h"
#include "support/wav_file.h"

namespace {

const char kBlaster[] = "BLASTER=A220 I5 D1";

// The card plays the silent first half, then every half it has moved past: of N generated
// samples, the first (N / 1024 - 1) x 1024 are heard before the stop cuts the rest off.
void ExpectCaptureOfConversion(const WavCapture& wav, const std::string& voc_file, int freq) {
  ASSERT_TRUE(wav.ok);
  EXPECT_EQ(wav.rate, 1000000 / (1000000 / freq));
  VocContent voc = ParseVoc(ReadFileBytes(voc_file));
  const std::string converted(voc.samples.begin(), voc.samples.end());
  const size_t heard = (converted.size() / 1024 - 1) * 1024;
  ASSERT_EQ(wav.samples.size(), 1024 + heard);
  EXPECT_EQ(wav.samples.substr(0, 1024), std::string(1024, '\x80'));
  EXPECT_TRUE(wav.samples.substr(1024) == converted.substr(0, heard)) << "capture differs";
}

TEST(Playback, DeckPlaysWhatItConverts) {
  TempDir dir;
  RlmImageBuilder image;
  image.PureTone(2168, 300).Standard(50, WithFlagAndChecksum(0xFF, "some data bytes")).Pause(20);
  image.Write(dir.File("t.rlm"));
  for (int freq : {22050, 44100}) {
    const std::string f = std::to_string(freq);
    ProgramResult play = RunProgram("rlmdeck", {"/freq", f, dir.File("t.rlm")}, "", "",
                                    {kBlaster, "RLMAUDIO=file:" + dir.File("c" + f + ".wav")});
    ASSERT_EQ(play.status, 0) << play.output;
    ProgramResult conv =
        RunProgram("rlmdeck", {"/voc", "/freq", f, dir.File("t.rlm"), dir.File("c.voc")});
    ASSERT_EQ(conv.status, 0) << conv.output;
    ExpectCaptureOfConversion(ReadWav(dir.File("c" + f + ".wav")), dir.File("c.voc"), freq);
  }
}

TEST(Playback, PulseoutPlaysWhatItConverts) {
  TempDir dir;
  std::vector<uint8_t> pulses;
  for (int i = 0; i < 400; ++i) pulses.push_back(i % 3 ? 0x30 : 0x42);
  pulses.push_back(0);
  WriteFileBytes(dir.File("t.tap"), TapFileBytes(pulses));
  for (int freq : {30303, 44100}) {
    const std::string f = std::to_string(freq);
    ProgramResult play = RunProgram("pulseout", {"/play", "/freq", f, dir.File("t.tap")}, "", "",
                                    {kBlaster, "RLMAUDIO=file:" + dir.File("p.wav")});
    ASSERT_EQ(play.status, 0) << play.output;
    ProgramResult conv = RunProgram("pulseout", {"/freq", f, dir.File("t.tap"), dir.File("p.voc")});
    ASSERT_EQ(conv.status, 0) << conv.output;
    ExpectCaptureOfConversion(ReadWav(dir.File("p.wav")), dir.File("p.voc"), freq);
  }
}

TEST(Playback, KeyPressEndsTheRun) {
  TempDir dir;
  RlmImageBuilder image;
  image.PureTone(2168, 3000);
  image.Write(dir.File("t.rlm"));
  WriteFileBytes(dir.File("t.tap"), TapFileBytes(std::vector<uint8_t>(500, 0x30)));
  struct Case {
    const char* program;
    std::vector<std::string> args;
  } cases[] = {{"rlmdeck", {dir.File("t.rlm")}}, {"pulseout", {"/play", dir.File("t.tap")}}};
  for (const Case& c : cases) {
    ProgramResult r = RunProgram(c.program, c.args, " ", "", {kBlaster, "RLMAUDIO=null"});
    EXPECT_EQ(r.status, 1) << c.program;
    const std::string tail = "\n-- Error: Key pressed!\n";
    ASSERT_GE(r.output.size(), tail.size());
    EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail) << r.output;
  }
}

TEST(Playback, CardSettingsAndSinks) {
  TempDir dir;
  RlmImageBuilder image;
  image.Pause(10);
  image.Write(dir.File("t.rlm"));
  struct Case {
    std::vector<std::string> env;
    std::vector<std::string> args;
    std::string error;  // empty: plays to the end
  } cases[] = {
      {{"BLASTER=a240 i7 d3", "RLMAUDIO=null"}, {}, ""},
      {{"BLASTER=A220 I5", "RLMAUDIO=null"}, {}, "SoundBlaster could not be detected!"},
      {{"BLASTER=A220 I11 D1", "RLMAUDIO=null"}, {}, "SoundBlaster could not be detected!"},
      {{"BLASTER=A220 I5 D6", "RLMAUDIO=null"}, {}, "SoundBlaster could not be detected!"},
      {{kBlaster, "RLMAUDIO=speaker"}, {}, "SoundBlaster could not be detected!"},
      // The sound file is made when playback starts: the error names it.
      {{kBlaster, "RLMAUDIO=file:" + dir.File("no/such/dir.wav")}, {},
       "Could not create file " + dir.File("no/such/dir.wav") + " !"},
      {{kBlaster, "RLMAUDIO=null"}, {"/freq", "3891"},
       "The SoundBlaster cannot play at 3891 Hz (its rates run from 3892 to 1000000 Hz)!"},
      {{kBlaster, "RLMAUDIO=null"}, {"/freq", "3892"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(dir.File("t.rlm"));
    ProgramResult r = RunProgram("rlmdeck", args, "", "", c.env);
    if (c.error.empty()) {
      EXPECT_EQ(r.status, 0) << c.env[0] << "\n" << r.output;
      EXPECT_EQ(r.output.find("-- Error"), std::string::npos) << r.output;
    } else {
      EXPECT_EQ(r.status, 1) << c.env[0];
      EXPECT_NE(r.output.find("\n-- Error: " + c.error + "\n"), std::string::npos) << r.output;
    }
  }
}

// The samples of a conversion of `image` at `freq`, with or without its closing second.
std::string ConvertedTone(const TempDir& dir, const RlmImageBuilder& image, int freq, bool closing) {
  image.Write(dir.File("part.rlm"));
  ProgramResult r = RunProgram("rlmdeck", {"/voc", "/freq", std::to_string(freq),
                                           dir.File("part.rlm"), dir.File("part.voc")});
  EXPECT_EQ(r.status, 0) << r.output;
  VocContent voc = ParseVoc(ReadFileBytes(dir.File("part.voc")));
  std::string s(voc.samples.begin(), voc.samples.end());
  return closing ? s : s.substr(0, s.size() - static_cast<size_t>(freq));
}

// What the card lets be heard of one session that generated `generated`.
std::string Heard(const std::string& generated) {
  return std::string(1024, '\x80') + generated.substr(0, (generated.size() / 1024 - 1) * 1024);
}

TEST(Playback, StopAndSelectBlocksRestartTheCard) {
  TempDir dir;
  const int freq = 44100;
  RlmImageBuilder first, second;
  first.PureTone(2168, 200);
  second.PureTone(1000, 150);
  const std::string a_closing = ConvertedTone(dir, first, freq, true);
  const std::string a = a_closing.substr(0, a_closing.size() - freq);
  // An even number of pulses ends at the low level the walk starts with, so the second tone
  // sounds the same after either block as on its own.
  ASSERT_EQ(a_closing.back(), 0x10);
  const std::string b = ConvertedTone(dir, second, freq, true);
  // A stop block (pause 0) and a select block (one entry, answered by the end of input: Enter,
  // an illegal selection) each flush two halves at the current (low) level, stop the card, wait and restart.
  RlmImageBuilder stop;
  stop.PureTone(2168, 200).Pause(0).PureTone(1000, 150);
  RlmImageBuilder select;
  select.PureTone(2168, 200).Block(0x28, Le2(7) + Le1(1) + Le2(1) + Le1(3) + "Yes").PureTone(1000, 150);
  for (RlmImageBuilder* image : {&stop, &select}) {
    image->Write(dir.File("t.rlm"));
    ProgramResult r = RunProgram("rlmdeck", {"/freq", std::to_string(freq), dir.File("t.rlm")}, "",
                                 "", {kBlaster, "RLMAUDIO=file:" + dir.File("t.wav")});
    ASSERT_EQ(r.status, 0) << r.output;
    WavCapture w = ReadWav(dir.File("t.wav"));
    ASSERT_TRUE(w.ok);
    const std::string expect = Heard(a + std::string(2048, 0x10)) + Heard(b);
    EXPECT_EQ(w.samples.size(), expect.size());
    EXPECT_TRUE(w.samples == expect) << "capture differs";
  }
}

}  // namespace
