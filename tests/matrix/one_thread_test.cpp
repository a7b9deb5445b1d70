// The programs that share their work out over threads, run as processes on a long noisy
// sampling with the machine's threads and with none that can be started (RLM_TEST_NO_THREADS=1:
// every share on the calling thread): the same console text, status and output, byte for byte.
// rlmgrab /auto lists the VOC edges in stretches and scans the families at once; rlmgrab
// /robust reads the sampling's start two ways beside the whole, each in pieces; pulsein measures
// a sampling this long in parts; pulsein /robust reads it in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/c64_tape_encoder.h"
#include "support/run_program.h"
#include "support/signal_degrade.h"
#include "support/tape_render.h"
#include "support/voc_builder.h"

namespace {

constexpr unsigned kTimeLimit = 120;

// A noisy tape of ROM programs, repeated to more samples than pulsein measures on one thread
// (2^24), as a VOC file: one sound block and as many continuations as its length needs.
std::string LongNoisyVoc() {
  std::vector<uint8_t> payload;
  for (int i = 0; i < 64; ++i) payload.push_back(static_cast<uint8_t>(i * 5 + 3));
  const int end = 0x0801 + static_cast<int>(payload.size()) - 1;
  C64Tape t;
  t.Gap(200000);
  t.RomCopy(RomHeaderBytes(true, 1, 0x0801, end, "MANY THREADS"), 300, 0).Gap(200000);
  t.RomCopy(RomDataBytes(true, payload), 300, 0).Gap(400000);
  const std::vector<uint8_t> part = ToBytes(AddNoise(RenderWaves(WavesOf(t), 44100, Waveform::kSquare), 24, 7));
  std::vector<uint8_t> samples;
  while (samples.size() < (size_t{1} << 24) + 100000) samples.insert(samples.end(), part.begin(), part.end());
  constexpr size_t kBlock = size_t{1} << 23;  // within a block's 24-bit length
  VocBuilder voc;
  voc.Sound9(44100, std::vector<uint8_t>(samples.begin(), samples.begin() + kBlock));
  for (size_t at = kBlock; at < samples.size(); at += kBlock) {
    const size_t until = std::min(samples.size(), at + kBlock);
    voc.Sound2(std::vector<uint8_t>(samples.begin() + at, samples.begin() + until));
  }
  return voc.Terminator().Bytes();
}

}  // namespace

TEST(OneThread, FannedOutRunsWriteWhatOneThreadWrites) {
  TempDir dir;
  WriteFileBytes(dir.File("in.voc"), LongNoisyVoc());
  const struct {
    std::string program;
    std::vector<std::string> args;
    std::string output;
  } runs[] = {
      {"rlmgrab", {"/auto", "../in.voc", "out.rlm"}, "out.rlm"},
      {"rlmgrab", {"/robust", "/rom", "1000000", "../in.voc", "out.rlm"}, "out.rlm"},
      {"pulsein", {"../in.voc", "out.tap"}, "out.tap"},
      {"pulsein", {"/robust", "../in.voc", "out.tap"}, "out.tap"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.program + " " + run.args[0]);
    for (const char* side : {"many", "one"}) {
      std::filesystem::remove_all(dir.File(side));
      std::filesystem::create_directory(dir.File(side));
    }
    const ProgramResult many = RunProgram(run.program, run.args, "", dir.File("many"), {}, kTimeLimit);
    const ProgramResult one =
        RunProgram(run.program, run.args, "", dir.File("one"), {"RLM_TEST_NO_THREADS=1"}, kTimeLimit);
    EXPECT_EQ(many.status, 0) << many.output << many.errors;
    EXPECT_EQ(one.status, many.status);
    EXPECT_EQ(one.output, many.output);
    EXPECT_EQ(one.errors, many.errors);
    const std::string written = ReadFileBytes(dir.File("many/" + run.output));
    EXPECT_GT(written.size(), 1000u);
    EXPECT_TRUE(ReadFileBytes(dir.File("one/" + run.output)) == written) << "outputs differ";
  }
}
