// pulsein /robust as a program: sound written from a TAP file comes back without drift, and a
// noisy sampling comes back where the default scan loses pulses.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "support/pulse_compare.h"
#include "support/run_program.h"
#include "support/signal_degrade.h"
#include "support/tap_builder.h"
#include "support/tape_render.h"
#include "support/voc_builder.h"

namespace {

std::vector<int64_t> Widened(const std::vector<uint8_t>& p) { return {p.begin(), p.end()}; }

// Five passes TAP -> pulseout /wav -> pulsein /robust: the first loses what the sound file's
// whole samples cannot hold (under one sample, 2.8 units), every later pass gives the same
// pulses. The default scan loses about two units on every pass.
TEST(PulseinRobust, RoundTripsDoNotDrift) {
  std::vector<uint8_t> tap = {0};
  const std::vector<uint8_t> body = RandomPulses(2000, 26, 100);
  tap.insert(tap.end(), body.begin(), body.end());
  TempDir dir;
  WriteFileBytes(dir.File("p0.tap"), TapFileBytes(tap));
  WriteFileBytes(dir.File("d0.tap"), TapFileBytes(tap));
  std::vector<uint8_t> first;
  for (int pass = 1; pass <= 5; ++pass) {
    const std::string p = std::to_string(pass), before = std::to_string(pass - 1);
    ASSERT_EQ(RunProgram("pulseout", {"/wav", "/y", "p" + before + ".tap", "s.wav"}, "", dir.path()).status, 0);
    ASSERT_EQ(RunProgram("pulsein", {"/robust", "s.wav", "p" + p + ".tap"}, "", dir.path()).status, 0);
    ASSERT_EQ(RunProgram("pulseout", {"/wav", "/y", "d" + before + ".tap", "s.wav"}, "", dir.path()).status, 0);
    ASSERT_EQ(RunProgram("pulsein", {"s.wav", "d" + p + ".tap"}, "", dir.path()).status, 0);
    const std::vector<uint8_t> back = TapPulses(ReadFileBytes(dir.File("p" + p + ".tap")));
    ASSERT_GE(back.size(), tap.size()) << pass;
    if (pass == 1) first = back;
    for (size_t i = 1; i < tap.size(); ++i) {
      ASSERT_LE(back[i], tap[i]) << pass << ", pulse " << i;
      ASSERT_LT(tap[i] - back[i], 2.8) << pass << ", pulse " << i;
      ASSERT_LE(std::abs(back[i] - first[i]), 1) << pass << ", pulse " << i;
    }
  }
  const std::vector<uint8_t> plain = TapPulses(ReadFileBytes(dir.File("d5.tap")));
  const PulseMatch drift = MatchPulses(first, Widened(plain), 1, 1, 60, 0);
  EXPECT_LT(drift.within, drift.compared / 2) << "the default scan no longer drifts";
}

// A VOC sampling with noise at 20 dB and a DC offset: /robust keeps 99.9 % of the pulses within
// one unit, the default scan does not; /tresh still fixes the threshold.
TEST(PulseinRobust, NoisySamplingThroughTheProgram) {
  const std::vector<uint8_t> clean = RandomPulses(3000, 40, 50, 99);
  const std::vector<uint8_t> s =
      ToBytes(AddNoise(AddOffset(RenderWaves(WavesOfTap(clean), 44100, Waveform::kSquare), 0.2), 20, 11));
  TempDir dir;
  WriteFileBytes(dir.File("n.voc"), VocBuilder().Sound9(44100, s).Terminator().Bytes());
  ASSERT_EQ(RunProgram("pulsein", {"/robust", "n.voc", "r.tap"}, "", dir.path()).status, 0);
  ASSERT_EQ(RunProgram("pulsein", {"n.voc", "d.tap"}, "", dir.path()).status, 0);
  // A threshold below every sample: one pulse for the whole sampling, in 0 bytes.
  ASSERT_EQ(RunProgram("pulsein", {"/robust", "/tresh", "0", "n.voc", "t.tap"}, "", dir.path()).status, 0);
  const PulseMatch robust = MatchPulses(clean, Widened(TapPulses(ReadFileBytes(dir.File("r.tap")))), 1, 20, 2);
  const PulseMatch plain = MatchPulses(clean, Widened(TapPulses(ReadFileBytes(dir.File("d.tap")))), 1, 20, 2);
  EXPECT_GE(robust.within * 1000, robust.compared * 999) << robust.worst;
  EXPECT_LT(plain.within * 100, plain.compared * 99);
  const std::vector<uint8_t> fixed = TapPulses(ReadFileBytes(dir.File("t.tap")));
  EXPECT_LT(fixed.size(), 200u);
  EXPECT_EQ(std::count(fixed.begin(), fixed.end(), 0), static_cast<long>(fixed.size()));
}

}  // namespace

namespace {

// /hist charts the pulses it would write and writes nothing: 300 pulses of 43 units and 100 of
// 63, in rows of two units with the ROM waves marked, with and without /robust.
TEST(PulseinHistogram, ChartsThePulsesAndWritesNothing) {
  std::vector<uint8_t> clean(300, 43);
  clean.insert(clean.end(), 100, 63);
  const std::vector<uint8_t> s = ToBytes(RenderWaves(WavesOfTap(clean), 44100, Waveform::kSquare));
  TempDir dir;
  WriteFileBytes(dir.File("h.voc"), VocBuilder().Sound9(44100, s).Terminator().Bytes());
  const ProgramResult robust = RunProgram("pulsein", {"/hist", "/robust", "h.voc"}, "", dir.path());
  EXPECT_EQ(robust.status, 0);
  EXPECT_NE(robust.output.find("\nRobust: midpoint 127."), std::string::npos) << robust.output;
  // The rows by their first unit: count and the rest of the line.
  std::map<int, std::pair<int, std::string>> rows;
  std::istringstream lines(robust.output);
  for (std::string line; std::getline(lines, line);) {
    int lo = 0, hi = 0, count = 0, used = 0;
    if (std::sscanf(line.c_str(), " %d-%d %d%n", &lo, &hi, &count, &used) == 3 && hi == lo + 1)
      rows[lo] = {count, line.substr(static_cast<size_t>(used))};
  }
  // The first wave joins the lead-in (an overlong pulse); the last pulse ends with the samples.
  EXPECT_EQ(rows[42].first + rows[44].first, 299) << robust.output;
  EXPECT_EQ(rows[62].first + rows[64].first, 100) << robust.output;
  EXPECT_EQ(rows[42].second, " " + std::string(50, '#') + " <- ROM short (43.4)");
  EXPECT_TRUE(rows[62].second.ends_with("# <- ROM medium (63.1)")) << rows[62].second;
  EXPECT_EQ(rows[50].second, "");
  EXPECT_NE(robust.output.find("\n  overlong (0 bytes): 1\n"), std::string::npos) << robust.output;
  EXPECT_EQ(robust.output.find("Creating"), std::string::npos);
  const ProgramResult plain = RunProgram("pulsein", {"/hist", "h.voc"}, "", dir.path());
  EXPECT_EQ(plain.status, 0);
  EXPECT_NE(plain.output.find("\nCut at the fixed threshold 127 (a sample above it is high)\n401 pulses"),
            std::string::npos) << plain.output;
  EXPECT_FALSE(FileExists(dir.File("h.TAP")));
}

}  // namespace
