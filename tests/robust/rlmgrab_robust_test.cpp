// rlmgrab /robust as a program: a ROM program recorded upside down with noise is read without
// /u, where the default front end finds nothing and suggests the switch on standard error.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/c64_tape_encoder.h"
#include "support/run_program.h"
#include "support/signal_degrade.h"
#include "support/tape_render.h"
#include "support/voc_builder.h"

namespace {

const std::string kHint = "Hint: a worn or noisy sampling may read better with /robust.\n";

// rlmgrab with `args` in `dir`: its exit status, its standard error in `err`.
int GrabWithErrors(const TempDir& dir, const std::string& args, std::string& err) {
  const std::string cmd = "cd '" + dir.path() + "' && LC_ALL=C '" + BinaryPath("rlmgrab") + "' " + args +
                          " >/dev/null 2>err.txt";
  const int status = std::system(cmd.c_str());
  err = ReadFileBytes(dir.File("err.txt"));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A ROM program of `payload` named `name`: its header and data, each in two copies.
C64Tape RomProgram(const std::string& name, const std::vector<uint8_t>& payload) {
  const int end = 0x0801 + static_cast<int>(payload.size()) - 1;
  C64Tape t;
  t.Gap(200000);
  t.RomCopy(RomHeaderBytes(true, 1, 0x0801, end, name), 300, 0).Gap(200000);
  t.RomCopy(RomHeaderBytes(false, 1, 0x0801, end, name), 100, 40).Gap(300000);
  t.RomCopy(RomDataBytes(true, payload), 300, 0).Gap(200000);
  t.RomCopy(RomDataBytes(false, payload), 100, 40).Gap(400000);
  return t;
}

// The image rlmgrab /robust with `switches` makes of the sampling `x` at 44100 Hz, which it
// must read with status 0.
std::string RobustImage(const Signal& x, const std::string& switches) {
  TempDir dir;
  WriteFileBytes(dir.File("in.voc"), VocBuilder().Sound9(44100, ToBytes(x)).Terminator().Bytes());
  std::string err;
  EXPECT_EQ(GrabWithErrors(dir, "/robust " + switches + " in.voc out.rlm", err), 0) << err;
  return ReadFileBytes(dir.File("out.rlm"));
}

TEST(RlmgrabRobust, InvertedNoisyRomProgram) {
  std::vector<uint8_t> payload;
  for (int i = 0; i < 40; ++i) payload.push_back(static_cast<uint8_t>(i * 7 + 1));
  const C64Tape t = RomProgram("UPSIDE DOWN", payload);
  const Signal x = AddNoise(Invert(RenderWaves(WavesOf(t), 44100, Waveform::kSquare)), 15, 21);
  TempDir dir;
  WriteFileBytes(dir.File("up.voc"), VocBuilder().Sound9(44100, ToBytes(x)).Terminator().Bytes());

  std::string err;
  const int plain = GrabWithErrors(dir, "up.voc plain.rlm", err);
  EXPECT_NE(plain, 0);
  EXPECT_EQ(err, kHint);
  EXPECT_EQ(GrabWithErrors(dir, "/robust up.voc robust.rlm", err), 0);
  EXPECT_EQ(err, "");
  // The header's name and the program's bytes are in the image.
  const std::string image = ReadFileBytes(dir.File("robust.rlm"));
  EXPECT_NE(image.find("UPSIDE DOWN"), std::string::npos);
  EXPECT_NE(image.find(std::string(payload.begin(), payload.end())), std::string::npos);
  // A TAP input gets no hint: /robust has nothing to do there.
  WriteFileBytes(dir.File("empty.tap"), t.ToTapFile().substr(0, 20));
  GrabWithErrors(dir, "empty.tap e.rlm", err);
  EXPECT_EQ(err, "");
}

// The hints toward /auto, on TAP files (which never get the /robust hint): after the last
// block when the loaders given stopped before the signal did, and when they found nothing.
TEST(RlmgrabHints, SuggestAutoWhereSignalWasLeft) {
  std::vector<uint8_t> head = {0x09, 8, 7, 6, 5, 4, 3, 2, 1, 0x01, 0x01, 0x08, 0x29, 0x08, 0x00};
  for (char ch : std::string("TURBO HINT      ")) head.push_back(static_cast<uint8_t>(ch));
  head.push_back(0x00);
  C64Tape rom_then_turbo;
  rom_then_turbo.Gap(200000);
  rom_then_turbo.RomCopy(RomHeaderBytes(true, 1, 0x0801, 0x0828, "BOOT"), 300, 0).Gap(200000);
  rom_then_turbo.RomCopy(RomHeaderBytes(false, 1, 0x0801, 0x0828, "BOOT"), 100, 40).Gap(700000);
  C64Tape turbo;
  turbo.Gap(700000);
  // Lead-ins of well over a second: the hints look for signal that long.
  for (int copy = 0; copy < 3; ++copy) turbo.TurboBlock(TurboFormat{}, 0x02, 3000, head).Gap(700000);
  rom_then_turbo.Append(turbo);
  TempDir dir;
  WriteFileBytes(dir.File("mixed.tap"), rom_then_turbo.ToTapFile());
  WriteFileBytes(dir.File("turbo.tap"), turbo.ToTapFile());
  const std::string after = "Hint: signal after the last block was left undecoded; try /auto.\n";
  const std::string none = "Hint: no block was found; /auto tries every loader.\n";
  const struct {
    std::string args, hint;
  } cases[] = {
      {"/rom 1 mixed.tap a.rlm", after},
      {"/rom 0 turbo.tap c.rlm", none},
      {"/stt /rom 0 turbo.tap d.rlm", ""},
      {"/auto mixed.tap e.rlm", ""},
  };
  for (const auto& c : cases) {
    std::string err;
    GrabWithErrors(dir, c.args, err);
    EXPECT_EQ(err, c.hint) << c.args;
  }
}

// An AC-coupled sampling (halves that droop toward the middle and ring) of a ROM program under
// heavy noise: /robust reads it again with the coupling's high-pass undone, and keeps that
// reading for reading more blocks whose checks pass.
TEST(RlmgrabRobust, AcCoupledNoisyRomProgram) {
  std::vector<uint8_t> payload;
  for (int i = 0; i < 63; ++i) payload.push_back(static_cast<uint8_t>(7 + i * 13));
  payload.push_back(XorOf(payload));
  const std::vector<uint8_t> head = RomHeaderBytes(true, 1, 0x0801, 0x0840, "DROOPING");
  const C64Tape t = RomProgram("DROOPING", payload);
  const std::string image =
      RobustImage(AddNoise(RenderWaves(WavesOf(t), 44100, Waveform::kAcCoupled), 15, 17), "");
  const std::vector<uint8_t> data = RomDataBytes(true, payload);
  EXPECT_NE(image.find(std::string(head.begin() + 9, head.end())), std::string::npos);
  EXPECT_NE(image.find(std::string(data.begin() + 9, data.end())), std::string::npos);
}

// Half-sine waves (a head's response) under noise: the Standard Turbo Tape header's last bit
// comes right before a pause, which starts with a slow half; noise there blurs where the last
// pulse's second half ends, and the pulse is taken as twice its first half.
TEST(RlmgrabRobust, HalfSineTurboHeaderBeforeAPause) {
  std::vector<uint8_t> head = {0x09, 8, 7, 6, 5, 4, 3, 2, 1, 0x01, 0x01, 0x08, 0x40, 0x08, 0x00};
  for (char ch : std::string("TURBO WORN      ")) head.push_back(static_cast<uint8_t>(ch));
  head.push_back(0x00);
  std::vector<uint8_t> data = {0x09, 8, 7, 6, 5, 4, 3, 2, 1, 0x00};
  for (int i = 0; i < 63; ++i) data.push_back(static_cast<uint8_t>(3 + i * 13));
  data.push_back(XorOf(std::vector<uint8_t>(data.begin() + 10, data.end())));
  C64Tape t;
  t.Gap(700000);
  t.TurboBlock(TurboFormat{}, 0x02, 100, head).Gap(700000);
  t.TurboBlock(TurboFormat{}, 0x02, 100, data).Gap(700000);
  const std::string image =
      RobustImage(AddNoise(RenderWaves(WavesOf(t), 44100, Waveform::kHalfSine), 15, 17), "/rom 0 /stt");
  EXPECT_NE(image.find(std::string(head.begin() + 1, head.end())), std::string::npos);
  EXPECT_NE(image.find(std::string(data.begin() + 1, data.end())), std::string::npos);
}

}  // namespace

namespace {

// /hist charts the waves the loaders would read, marks the chosen loader's bits and writes no
// image: a TAP file of Standard Turbo Tape bits (30 and 42 units) and a pause.
TEST(RlmgrabHistogram, ChartsTheWavesOfATapFile) {
  C64Tape t;
  t.TurboBlock(TurboFormat{}, 0x02, 20, {0x09, 8, 7, 6, 5, 4, 3, 2, 1, 0x00, 0xFF}).Gap(700000);
  TempDir dir;
  WriteFileBytes(dir.File("s.tap"), t.ToTapFile());
  const ProgramResult r = RunProgram("rlmgrab", {"/hist", "/stt", "s.tap"}, "", dir.path());
  EXPECT_EQ(r.status, 0);
  // 20 lead-in bytes 0x02 (7 zeros and a one each), then the record's 11 bytes (65 zeros and
  // 23 ones).
  EXPECT_NE(r.output.find("\nWaves of the TAP file's pulse bytes\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\n   30- 31       205 " + std::string(50, '#') + " <- Turbo 0 (30.0)\n"),
            std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\n   42- 43        43 " + std::string(10, '#') + " <- ROM short (43.4) <- Turbo 1 (41.9)\n"),
            std::string::npos) << r.output;
  EXPECT_FALSE(FileExists(dir.File("s.rlm")));
}

}  // namespace
