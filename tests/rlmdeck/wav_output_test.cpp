// rlmdeck's WAV output ("/wav") and inverted signal ("/u"): the switches, the mode line, and
// whole-program runs whose samples are compared with the VOC conversion of the same image.
#include <gtest/gtest.h>

#include "rlmdeck/deck.h"
#include "rlmdeck/run.h"
#include "shared/run/error.h"
#include "support/example_tape.h"
#include "support/rlm_image_builder.h"
#include "support/run_program.h"
#include "support/voc_runs.h"
#include "support/wav_file.h"

namespace {

const std::string kBanner =
    "\nRilmar Utilities - Play RLM , RLM to VOC Converter and RLM Info v0.59b\n";

std::string ParseError(const std::vector<std::string>& args) {
  rlmdeck::Deck d;
  try {
    rlmdeck::ParseCommandLine(d, args);
  } catch (const RunError& e) {
    return e.text;
  }
  return "";
}

uint32_t Le32(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
         static_cast<uint8_t>(s[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

}  // namespace

TEST(RlmdeckWav, SwitchesFrequencyAndOutputName) {
  struct Case {
    std::vector<std::string> args;
    int voc, wav, freq, upside_down;
    std::string fout;
  } cases[] = {
      {{"/wav", "g.rlm"}, 1, 1, 44100, 0, "g.WAV"},
      {{"/w", "dir.v1/g"}, 1, 1, 44100, 0, "dir.v1/g.WAV"},
      {{"/wav", "/freq", "22050", "g.rlm"}, 1, 1, 22050, 0, "g.WAV"},
      {{"/freq", "8000", "/wav", "g.rlm"}, 1, 1, 8000, 0, "g.WAV"},
      {{"/wav", "g.rlm", "/tmp/out dir/a.b.wav"}, 1, 1, 44100, 0, "/tmp/out dir/a.b.wav"},
      // The later of /voc and /wav decides.
      {{"/wav", "/voc", "g.rlm"}, 1, 0, 30303, 0, "g.VOC"},
      {{"/voc", "/wav", "g.rlm"}, 1, 1, 44100, 0, "g.WAV"},
      {{"/u", "g.rlm"}, 0, 0, 44100, 1, "g.VOC"},
      {{"/upside", "/wav", "g.rlm"}, 1, 1, 44100, 1, "g.WAV"},
  };
  for (const Case& c : cases) {
    rlmdeck::Deck d;
    rlmdeck::ParseCommandLine(d, c.args);
    EXPECT_EQ(d.voc, c.voc) << c.args[0];
    EXPECT_EQ(d.wav, c.wav) << c.args[0];
    EXPECT_EQ(d.freq, c.freq) << c.args[0];
    EXPECT_EQ(d.upside_down, c.upside_down) << c.args[0];
    EXPECT_EQ(d.fout, c.fout) << c.args[0];
  }
  const std::string both = "Both /voc AND /info (or /one) switches selected !";
  EXPECT_EQ(ParseError({"/wav", "/one", "g.rlm"}), both);
  EXPECT_EQ(ParseError({"/info", "/w", "g.rlm"}), both);
  EXPECT_EQ(ParseError({"/WAV", "g.rlm"}), "Invalid Option /WAV !");
  EXPECT_EQ(ParseError({"/U", "g.rlm"}), "Invalid Option /U !");
}

// The example tape holds ZX Spectrum and C64 blocks and pauses: every kind of signal rlmdeck
// makes. Its WAV is its VOC at the same frequency, sample for sample.
TEST(RlmdeckWav, WavHoldsTheSamplesOfTheVoc) {
  TempDir dir;
  const std::string image = dir.File("tape.rlm");
  WriteFileBytes(image, ExampleTape());
  ProgramResult voc = RunProgram("rlmdeck", {"/voc", "/freq", "44100", image, dir.File("t.voc")});
  ProgramResult wav = RunProgram("rlmdeck", {"/wav", image});
  ASSERT_EQ(voc.status, 0) << voc.output;
  ASSERT_EQ(wav.status, 0) << wav.output;
  EXPECT_NE(wav.output.find("\nCreating .WAV file using 44100 Hz frequency.\n\nBlock   1:"),
            std::string::npos)
      << wav.output;
  // Apart from the mode line the console texts are the same.
  std::string expected = voc.output;
  expected.replace(expected.find("Creating .VOC"), 13, "Creating .WAV");
  EXPECT_EQ(wav.output, expected);

  const VocContent v = ParseVoc(ReadFileBytes(dir.File("t.voc")));
  const WavCapture w = ReadWav(dir.File("tape.WAV"));
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.format, 1);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.bits, 8);
  EXPECT_EQ(w.rate, 44100);
  ASSERT_GT(v.samples.size(), 100000u);
  EXPECT_EQ(w.samples, std::string(v.samples.begin(), v.samples.end()));
  const std::string file = ReadFileBytes(dir.File("tape.WAV"));
  EXPECT_EQ(file.size(), 44 + v.samples.size());
  EXPECT_EQ(Le32(file, 4), file.size() - 8);
}

TEST(RlmdeckWav, UpsideDownTradesLowAndHighInBothFormats) {
  TempDir dir;
  const std::string image = dir.File("tape.rlm");
  WriteFileBytes(image, ExampleTape());
  ASSERT_EQ(RunProgram("rlmdeck", {"/voc", image, dir.File("n.voc")}).status, 0);
  ASSERT_EQ(RunProgram("rlmdeck", {"/u", "/voc", image, dir.File("u.voc")}).status, 0);
  ASSERT_EQ(RunProgram("rlmdeck", {"/wav", "/u", "/freq", "30303", image, dir.File("u.wav")}).status,
            0);
  const std::vector<uint8_t> normal = ParseVoc(ReadFileBytes(dir.File("n.voc"))).samples;
  std::string inverted;
  for (uint8_t s : normal) {
    ASSERT_TRUE(s == 0x10 || s == 0xF0);
    inverted += static_cast<char>(s == 0x10 ? 0xF0 : 0x10);
  }
  const std::vector<uint8_t> up = ParseVoc(ReadFileBytes(dir.File("u.voc"))).samples;
  EXPECT_EQ(std::string(up.begin(), up.end()), inverted);
  EXPECT_EQ(ReadWav(dir.File("u.wav")).samples, inverted);
}

TEST(RlmdeckWav, RefusesToOverwriteItsInput) {
  TempDir dir;
  WriteFileBytes(dir.File("GAME.WAV"), ExampleTape());
  ProgramResult r = RunProgram("rlmdeck", {"/wav", dir.File("GAME.WAV")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFileBytes(dir.File("GAME.WAV")), ExampleTape());
}

// ESC at a selection ends the conversion with an error: the WAV file holds the whole blocks of
// samples written before it, and its header says so.
TEST(RlmdeckWav, RunEndedByAnErrorLeavesAReadableWav) {
  TempDir dir;
  const std::string entry = std::string("\x01\x00\x01", 3) + "a";
  const std::string select = std::string(1, '\x01') + entry;
  RlmImageBuilder()
      .Pause(3000)
      .Block(0x28, std::string{static_cast<char>(select.size()), 0} + select)
      .PureTone(100, 1)
      .Write(dir.File("sel.rlm"));
  ProgramResult r = RunProgram("rlmdeck", {"/wav", dir.File("sel.rlm")}, "\x1b");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("\n-- Error: ESCAPE key pressed!\n"), std::string::npos) << r.output;
  // 3 s of pause and the selection's 5 s at 44100 Hz are 352800 samples: 5 whole blocks of
  // 65535 were written, the rest was still in the buffer.
  const std::string file = ReadFileBytes(dir.File("sel.WAV"));
  ASSERT_EQ(file.size(), 44u + 5 * 65535);
  EXPECT_EQ(Le32(file, 4), file.size() - 8);
  const WavCapture w = ReadWav(dir.File("sel.WAV"));
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.samples.size(), 5u * 65535);
}
