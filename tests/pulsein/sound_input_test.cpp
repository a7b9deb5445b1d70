// pulsein reading WAV, FLAC and AIFF samplings (written by sox) as it reads a VOC of the same
// samples; channels, the inverted signal, and damaged headers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pulsein/pulsein.h"
#include "shared/formats/sound_file.h"
#include "support/run_program.h"
#include "support/sound_files.h"
#include "support/tap_builder.h"
#include "support/voc_builder.h"

namespace {

// At this rate a sample is 123156 / 44100 = 2.79 TAP units and each half is truncated, so a half
// that comes out one sample too long or too short changes by two or three units and shows in the
// pulse bytes.
constexpr int kRate = 44100;

// Halves of every length from 2 to 40 samples, low first, with levels a little off the
// extremes as a real recording has them.
std::vector<uint8_t> Signal() {
  std::vector<uint8_t> s;
  for (int i = 0; i < 2000; ++i) {
    // Low lengths repeat every 39 pulses and high ones (2 to 32 samples) every 31, so a pair of
    // lengths returns only after 39 * 31 = 1209 pulses. A result that has lost or gained a pulse
    // therefore does not line up with the reference.
    s.insert(s.end(), static_cast<size_t>(2 + i % 39), static_cast<uint8_t>(0x20 + i % 5));
    s.insert(s.end(), static_cast<size_t>(2 + (i * 7) % 31), static_cast<uint8_t>(0xD8 - i % 3));
  }
  return s;
}

std::string Voc(const std::vector<uint8_t>& samples) {
  return VocBuilder().Sound9(kRate, samples).Terminator().Bytes();
}

// The program runs inside `dir`, so tests pass bare file names and default outputs land there too.
ProgramResult Pulsein(const TempDir& dir, std::vector<std::string> args) {
  return RunProgram("pulsein", args, "", dir.path());
}

// Each test gets its own directory and a reference made by pulsein itself from the VOC form of
// Signal(). The tests thus prove that other inputs measure like a VOC, not that the VOC
// measurement is right. A skip or failed assertion in SetUp keeps the test body from running.
class PulseinSound : public testing::Test {
 protected:
  void SetUp() override {
    if (!SoundFileSupport()) GTEST_SKIP() << "built without libsndfile";
    WriteFileBytes(dir.File("ref.voc"), Voc(Signal()));
    ProgramResult r = Pulsein(dir, {"ref.voc"});
    ASSERT_EQ(r.status, 0) << r.output;
    reference = TapPulses(ReadFileBytes(dir.File("ref.TAP")));
    // The longest pulse is 40 + 32 = 72 samples, about 201 units, so each of the 2000 pulses fits
    // one byte. The check stops an empty or badly short reference from agreeing with an equally
    // broken result.
    ASSERT_GT(reference.size(), 1900u);
  }
  TempDir dir;
  std::vector<uint8_t> reference;  // the TAP pulses of the VOC sampling
};

}  // namespace

TEST_F(PulseinSound, EveryContainerAndWidthGivesTheTapOfTheVoc) {
  if (!HaveSox()) GTEST_SKIP() << "sox not installed";
  const std::vector<uint8_t> sig = Signal();
  // A constant level never crosses the threshold, so a run that measured this channel instead of
  // the signal could not produce the reference.
  const std::vector<uint8_t> other(sig.size(), 0x80);
  struct Case {
    std::string file;
    // One sample vector per channel, in file order: /chan 1 picks the first. Without /chan the
    // first is used as well, and mixing two equal channels with 0 leaves the signal as it was.
    std::vector<std::vector<uint8_t>> channels;
    std::string format;
    std::vector<std::string> switches;
  } cases[] = {
      {"u8.wav", {sig}, "", {}},
      {"s16.wav", {sig}, "-b 16", {}},
      {"f32.wav", {sig}, "-e floating-point -b 32", {}},
      {"s16.flac", {sig}, "-b 16", {}},
      {"s24.flac", {sig}, "-b 24", {}},
      {"s16.aiff", {sig}, "-b 16", {}},
      // The content decides, not the name.
      {"looks.voc", {sig}, "-t wav -b 16", {}},
      {"left.wav", {sig, other}, "-b 16", {}},
      {"left1.wav", {sig, other}, "-b 16", {"/chan", "1"}},
      {"right.flac", {other, sig}, "-b 16", {"/c", "2"}},
      {"both.wav", {sig, sig}, "-b 16", {"/chan", "0"}},
      {"inverted.flac", {Inverted(sig)}, "-b 16", {"/u"}},
      {"inv_right.wav", {sig, Inverted(sig)}, "", {"/u", "/chan", "2"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SoxWrite(c.channels, kRate, dir.File(c.file), c.format)) << c.file;
    std::vector<std::string> args = c.switches;
    args.push_back(c.file);
    args.push_back("out.tap");
    ProgramResult r = Pulsein(dir, args);
    ASSERT_EQ(r.status, 0) << c.file << r.output;
    EXPECT_NE(r.output.find("\nSampling Rate: 44100 Hz\nLoading File ("), std::string::npos) << r.output;
    // The size equals the sample count for every case: whatever the width or number of channels in
    // the file, one byte per sample of a single channel is kept. The file size before it varies
    // with the container and is left open.
    EXPECT_NE(r.output.find("Actual RAW size of file in memory: " + std::to_string(sig.size()) +
                            " bytes\nCreating .TAP file ...\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(TapPulses(ReadFileBytes(dir.File("out.tap"))), reference) << c.file;
  }
}

TEST_F(PulseinSound, UpsideDownVocAndItsWithoutUpsideDownDifference) {
  WriteFileBytes(dir.File("inv.voc"), Voc(Inverted(Signal())));
  ASSERT_EQ(Pulsein(dir, {"/upside", "inv.voc", "a.tap"}).status, 0);
  EXPECT_EQ(TapPulses(ReadFileBytes(dir.File("a.tap"))), reference);
  // Without the switch the halves pair up differently. The signal starts with halves of 2, 2, 3
  // and 9 samples, giving bytes 5 + 5 = 10 and 8 + 25 = 33. Inverted, it starts high, the first
  // sample is turned low, and the bytes begin 2 + 2 = 4 and 5 + 8 = 13.
  ASSERT_EQ(Pulsein(dir, {"inv.voc", "b.tap"}).status, 0);
  EXPECT_NE(TapPulses(ReadFileBytes(dir.File("b.tap"))), reference);
}

TEST_F(PulseinSound, DamagedHeadersAndMissingChannels) {
  const std::string data(100, '\x10');
  // In the plain PCM WAV layout the format chunk ends at byte 36: 30 bytes stop inside it, and 36
  // bytes stop just before the data chunk.
  WriteFileBytes(dir.File("cut.wav"), HandMadeWav(1, kRate, 1, 100, data).substr(0, 30));
  WriteFileBytes(dir.File("nodata.wav"), HandMadeWav(1, kRate, 1, 100, data).substr(0, 36));
  WriteFileBytes(dir.File("ch0.wav"), HandMadeWav(0, kRate, 1, 100, data));
  WriteFileBytes(dir.File("rate0.wav"), HandMadeWav(1, 0, 1, 100, data));
  WriteFileBytes(dir.File("tag99.wav"), HandMadeWav(1, kRate, 99, 100, data));
  WriteFileBytes(dir.File("stereo.wav"), HandMadeWav(2, kRate, 1, 100, data));
  // A VOC counts as having one channel, so /chan 2 fails on it as /chan 3 does on the stereo file.
  // SetUp has already written ref.TAP, hence the /y in that case.
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"cut.wav"}, "Input file corrupt or in a wrong format!"},
      {{"nodata.wav"}, "Input file corrupt or in a wrong format!"},
      {{"ch0.wav"}, "Input file corrupt or in a wrong format!"},
      {{"rate0.wav"}, "Input file corrupt or in a wrong format!"},
      {{"tag99.wav"}, "Input file corrupt or in a wrong format!"},
      {{"/chan", "3", "stereo.wav"}, "Channel 3 does not exist: the file has 2 channel(s)!"},
      {{"/chan", "-1", "stereo.wav"}, "Value -1 for /chan is out of range (0 to 65535)!"},
      {{"/chan", "2", "ref.voc", "/y"}, "Channel 2 does not exist: the file has 1 channel(s)!"},
      {{"ref.voc", "/chan"}, "Invalid Option /chan !"},
  };
  for (const Case& c : cases) {
    ProgramResult r = Pulsein(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_NE(r.output.find("\n-- Error: " + c.error + "\n"), std::string::npos) << r.output;
    EXPECT_FALSE(FileExists(dir.File("cut.TAP")));
  }
  // A data chunk that claims more than the file holds: the samples present are used, the
  // file is reported as damaged where it ends, and the run ends as incomplete.
  WriteFileBytes(dir.File("long.wav"),
                 HandMadeWav(1, kRate, 1, 100000, std::string(20, '\x10') + std::string(20, '\xF0')));
  // Status 2 rather than 1: the output exists and holds what could be measured, so its pulses can
  // be checked below.
  ProgramResult r = Pulsein(dir, {"long.wav"});
  ASSERT_EQ(r.status, 2) << r.output;
  // Matched as one string, so the warning has to come straight after the size line, before the
  // conversion is announced.
  EXPECT_NE(r.output.find("Actual RAW size of file in memory: 40 bytes\n\n-- Warning: long.wav is "
                          "damaged after sample 40; the rest is left out\n"),
            std::string::npos) << r.output;
  // 20 samples at 44100 Hz are 55 units (55.8 truncated).
  EXPECT_EQ(TapPulses(ReadFileBytes(dir.File("long.TAP"))), std::vector<uint8_t>{110});
}

// The counterpart of the skip in SetUp: it runs only in a build without the library. The WAV is
// recognized even there, so the user reads what is missing instead of that the file is corrupt.
TEST(PulseinSoundless, SoundFilesNeedTheLibrary) {
  if (SoundFileSupport()) GTEST_SKIP() << "built with libsndfile";
  TempDir dir;
  WriteFileBytes(dir.File("a.wav"), HandMadeWav(1, kRate, 1, 2, "\x10\xF0"));
  ProgramResult r = Pulsein(dir, {"a.wav"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("\n-- Error: This program was built without WAV, FLAC and AIFF support "
                          "(libsndfile)!\n"),
            std::string::npos)
      << r.output;
}

TEST(PulseinCommandLine, UsageListsTheInputSwitches) {
  ProgramResult r = RunProgram("pulsein", {});
  EXPECT_EQ(r.status, 0);
  // Only the end of the text is compared, so the lines above the switches may change freely, but a
  // new switch must be added here.
  EXPECT_TRUE(r.output.ends_with(
      "                  /tresh n  Set Treshold value to n [0-255]\n"
      "                  /chan  n  Use channel n of WAV/FLAC/AIFF input (0 = mix all)\n"
      "                  /u        Upside down: invert the input signal\n"
      "                  /y        Yes: replace an existing output file\n"
      "                  /robust   Robust front end for worn or noisy tapes\n"
      "                  /hist     Chart the pulse lengths; writes no output file\n"
      "\nExit status: 0 complete, 1 error (no file changed), 2 written but incomplete\n"))
      << r.output;
  pulsein::Run run;
  pulsein::ParseCommandLine(run, {"/u", "/chan", "0", "/tmp/a b/c.d.wav"});
  EXPECT_TRUE(run.input.upside_down);
  EXPECT_EQ(run.input.chan, 0);
  EXPECT_EQ(run.fout, "/tmp/a b/c.d.TAP");
  // A fresh Run, because the first one already carries the parsed switches; this one shows the
  // defaults, channel 1 and no inversion.
  pulsein::Run plain;
  pulsein::ParseCommandLine(plain, {"a.flac"});
  EXPECT_FALSE(plain.input.upside_down);
  EXPECT_EQ(plain.input.chan, 1);
}
