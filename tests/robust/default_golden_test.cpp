// Without /robust the programs read a degraded sampling exactly as before the robust front end
// came: the outputs' digests were taken from the programs of that time on the same fixture.
#include <gtest/gtest.h>

#include "support/c64_tape_encoder.h"
#include "support/run_program.h"
#include "support/signal_degrade.h"
#include "support/tape_render.h"
#include "support/voc_builder.h"

namespace {

// 64-bit FNV-1a of `bytes`.
uint64_t Digest(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325u;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3u;
  return h;
}

// A ROM program with noise at 15 dB and a DC offset, as a VOC sampling at 44100 Hz.
std::string Fixture() {
  std::vector<uint8_t> payload;
  for (int i = 0; i < 40; ++i) payload.push_back(static_cast<uint8_t>(i * 5 + 3));
  C64Tape t;
  t.Gap(200000);
  t.RomCopy(RomHeaderBytes(true, 1, 0x0801, 0x0828, "GOLDEN"), 300, 0).Gap(200000);
  t.RomCopy(RomHeaderBytes(false, 1, 0x0801, 0x0828, "GOLDEN"), 100, 40).Gap(300000);
  t.RomCopy(RomDataBytes(true, payload), 300, 0).Gap(400000);
  const Signal x = AddNoise(AddOffset(RenderWaves(WavesOf(t), 44100, Waveform::kSquare), 0.1), 15, 5);
  return VocBuilder().Sound9(44100, ToBytes(x)).Terminator().Bytes();
}

TEST(DefaultFrontEnd, DegradedSamplingReadsAsBefore) {
  TempDir dir;
  WriteFileBytes(dir.File("g.voc"), Fixture());
  const ProgramResult in = RunProgram("pulsein", {"g.voc", "g.tap"}, "", dir.path());
  const ProgramResult grab = RunProgram("rlmgrab", {"g.voc", "g.rlm"}, "", dir.path(), {"LC_ALL=C"});
  const std::string tap = ReadFileBytes(dir.File("g.tap")), image = ReadFileBytes(dir.File("g.rlm"));
  EXPECT_EQ(in.status, 0);
  EXPECT_EQ(tap.size(), 9861u);
  EXPECT_EQ(Digest(tap), 0x40475128395a721du);
  EXPECT_EQ(grab.status, 0);
  EXPECT_EQ(image.size(), 592u);
  EXPECT_EQ(Digest(image), 0x08761a482f5c3afeu);
  EXPECT_EQ(Digest(grab.output), 0x67ef3f470eac4c20u) << grab.output;
}

}  // namespace
