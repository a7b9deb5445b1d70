// Flow control in conversion: jumps, loops, calls, selections by key, stops and pauses, checked
// by the order in which marker tones reach the VOC file and by the lines of the display.
#include <gtest/gtest.h>

#include "support/rlm_image_builder.h"
#include "support/run_program.h"
#include "support/voc_runs.h"
#include "support/wav_file.h"

namespace {

constexpr int kLo = 0x10;
constexpr int kHi = 0xF0;
// At this rate 100 T-states are one sample, so marker tone i is one pulse of i samples.
constexpr int kFreq = 35000;

std::string Marker(int i) { return RlmImageBuilder(1, 13).PureTone(static_cast<uint16_t>(i * 100), 1).str().substr(10); }
std::string Select(std::initializer_list<std::pair<int, std::string>> entries) {
  std::string rest = Le1(static_cast<uint32_t>(entries.size()));
  for (const auto& [offset, text] : entries)
    rest += Le2(static_cast<uint16_t>(offset)) + Le1(static_cast<uint32_t>(text.size())) + text;
  return Le1(0x28) + Le2(static_cast<uint32_t>(rest.size())) + rest;
}
std::string Pause(int ms) { return Le1(0x20) + Le2(static_cast<uint16_t>(ms)); }
std::string Stop48k() { return Le1(0x2A) + Le4(0); }

struct FlowRun {
  ProgramResult result;
  std::vector<VocRun> runs;
};

FlowRun Convert(const std::string& blocks, const std::vector<std::string>& switches, const std::string& keys) {
  TempDir dir;
  WriteFileBytes(dir.File("in.rlm"), RlmImageBuilder().str() + blocks);
  std::vector<std::string> args = {"/voc", "/freq", std::to_string(kFreq)};
  args.insert(args.end(), switches.begin(), switches.end());
  args.push_back(dir.File("in.rlm"));
  args.push_back(dir.File("out.voc"));
  FlowRun r;
  // A walk that went round forever would never end on its own.
  r.result = RunProgram("rlmdeck", args, keys, "", {}, 30);
  EXPECT_FALSE(r.result.timed_out);
  if (r.result.status == 0) r.runs = ReadVocRuns(dir.File("out.voc"));
  return r;
}

// One step of the expected signal: marker tone n; a wait of n ms at the current level followed
// by a drop to the low level (selections, 48k stops in conversion); or a drop to the low level
// and then n ms at it (pause and stop blocks).
struct Step {
  enum Kind { kMarker, kHoldThenLow, kLowThenHold } kind;
  int n;
};
Step M(int i) { return {Step::kMarker, i}; }
Step Wait(int ms) { return {Step::kHoldThenLow, ms}; }
Step Silence(int ms) { return {Step::kLowThenHold, ms}; }

struct FlowCase {
  const char* name;
  std::string blocks;
  std::string keys;
  std::vector<Step> steps;
  std::vector<std::string> lines;  // lines the display must show, in this order
  std::vector<std::string> switches = {};
};

TEST(RlmdeckFlow, FollowedInConversion) {
  const std::string warn_self = "\n-- Warning: Jump to block 1 leads back to itself, continuing with the next block!\n";
  FlowCase cases[] = {
      {"jump +2 skips one block", JumpBlock(2) + Marker(1) + Marker(2), "", {M(2)}, {"    Jump Relative: 2 (To Block 3)\n"}},
      {"jump +1 is no jump", JumpBlock(1) + Marker(1), "", {M(1)}, {}},
      {"a jump back, and a jump past the end ends the walk",
       Marker(1) + JumpBlock(2) + JumpBlock(10) + Marker(2) + JumpBlock(-2) + Marker(3),
       "",
       {M(1), M(2)},
       {"Block   2:    Jump Relative: 2 (To Block 4)\n", "Block   5:    Jump Relative: -2 (To Block 3)\n",
        "Block   3:    Jump Relative: 10 (To Block 13)\n"}},
      {"a jump of 0 is not followed", JumpBlock(0) + Marker(1), "", {M(1)}, {warn_self}},
      {"a jump before the first block is not followed",
       Marker(1) + JumpBlock(-5) + Marker(2),
       "",
       {M(1), M(2)},
       {"    Jump Relative: -5 (To Block -3)\n",
        "\n-- Warning: Jump to block -3 lies before the first block, continuing with the next block!\n"}},
      {"jumps that would go round in silence are not followed the second time",
       JumpBlock(1) + JumpBlock(-1) + Marker(1),
       "",
       {M(1)},
       {"\n-- Warning: Jump to block 2 would repeat forever without sound, continuing with the next block!\n",
        "\n-- Warning: Jump to block 1 would repeat forever without sound, continuing with the next block!\n"}},
      {"a silent loop restarted by a jump ends", LoopStartBlock(3) + LoopEndBlock() + JumpBlock(-2) + Marker(1), "", {M(1)},
       {"\n-- Warning: Loop to block 2 would repeat forever without sound, continuing with the next block!\n"}},
      {"a silent cycle through a return without calls ends", ReturnBlock() + JumpBlock(-1) + Marker(1), "", {M(1)},
       {"\n-- Warning: Jump to block 1 would repeat forever without sound, continuing with the next block!\n"}},
      {"a silent cycle through a loop end without a loop ends", LoopEndBlock() + JumpBlock(-1) + Marker(1), "", {M(1)},
       {"\n-- Warning: Jump to block 1 would repeat forever without sound, continuing with the next block!\n"}},
      {"a silent cycle through the returns after a finished call sequence ends",
       CallsBlock({1}) + Marker(1) + ReturnBlock() + JumpBlock(-1) + Marker(2),
       "",
       {M(1), M(1), M(2)},
       {"    Return from Call, Last Call Finished\n",
        "\n-- Warning: Jump to block 3 would repeat forever without sound, continuing with the next block!\n"}},
      {"an empty loop is not taken for a silent cycle", LoopStartBlock(5) + LoopEndBlock() + Marker(1), "", {M(1)},
       {"    Loop End, Still To Go 1 Time(s)!\n", "    Loop End, Finished\n"}},
      {"a loop of 3 plays its body three times",
       LoopStartBlock(3) + Marker(1) + Marker(2) + LoopEndBlock() + Marker(3),
       "",
       {M(1), M(2), M(1), M(2), M(1), M(2), M(3)},
       {"    Loop Start, Counter: 3\n", "    Loop End, Still To Go 2 Time(s)!\n",
        "    Loop End, Still To Go 1 Time(s)!\n", "    Loop End, Finished\n"}},
      {"loops of 0 and 1 play once", LoopStartBlock(0) + Marker(1) + LoopEndBlock() + LoopStartBlock(1) + Marker(2) + LoopEndBlock(),
       "", {M(1), M(2)}, {}},
      {"a call sequence of two calls, then returns with none left",
       CallsBlock({2, 4}) + Marker(1) + Marker(2) + ReturnBlock() + Marker(3) + ReturnBlock(),
       "",
       {M(2), M(3), M(1), M(2), M(3)},
       {"    Call Sequence, Number of Calls : 2, First: 2 (To Block 3)\n",
        "    Return from Call, Calls Left: 1, Next: 4 (To Block 5)\n",
        "    Return from Call, Last Call Finished\n", "Block   4:    Return from Call\n"}},
      {"a call back to the call sequence itself is not followed",
       CallsBlock({1, 0}) + Marker(1) + ReturnBlock() + Marker(2),
       "",
       {M(1), M(2)},
       {"    Return from Call, Calls Left: 1, Next: 0 (To Block 1)\n",
        "\n-- Warning: Call to block 1 leads back to itself, continuing with the next block!\n"}},
      {"a call sequence of 0 calls is stepped over, a return without calls goes on",
       CallsBlock({}) + Marker(1) + ReturnBlock() + Marker(2),
       "",
       {M(1), M(2)},
       {"    Call Sequence, Number of Calls : 0\n", "    Return from Call\n"}},
      {"selection 2 by key", Select({{1, "first"}, {2, "second"}}) + Marker(1) + Marker(2), "2", {Wait(5000), M(2)},
       {"Block   1:    Select :\n    1 : first\n    2 : second\n>> Press the number!\n"}},
      {"key 0 at a selection is illegal", Select({{1, "a"}, {2, "b"}}) + Marker(1) + Marker(2), "0", {Wait(5000), M(1), M(2)},
       {">> Press the number!\nIllegal Selection... Continuing...\n"}},
      {"a key past the selections, and the end of input, are illegal",
       Select({{2, "a"}}) + Marker(1) + Select({{1, "b"}}) + Marker(2),
       "2",
       {Wait(5000), M(1), Wait(5000), M(2)},
       {"Illegal Selection... Continuing...\n"}},
      {"a selection before the first block is not followed", Select({{-3, "back"}}) + Marker(1), "1", {Wait(5000), M(1)},
       {"\n-- Warning: Selection to block -2 lies before the first block, continuing with the next block!\n"}},
      {"stop and 48k stop emit 5 s without a key, a pause its length",
       Marker(1) + Pause(0) + Marker(1) + Stop48k() + Pause(250) + Marker(2),
       "",
       {M(1), Silence(5000), M(1), Wait(5000), Silence(250), M(2)},
       {"Block   2:    Stop the tape command!\n", "Block   4:    Stop the tape in 48k mode!\n",
        "Block   5:    Pause                 Length: 0.250s\n"}},
      {"with /128 the 48k stop does nothing", Marker(1) + Stop48k() + Marker(2), "", {M(1), M(2)},
       {"Block   2:    Stop the tape only in 48k mode!\n"}, {"/128"}},
  };
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    FlowRun r = Convert(c.blocks, c.switches, c.keys);
    ASSERT_EQ(r.result.status, 0) << r.result.output;
    SquareWave want;
    for (const Step& step : c.steps) {
      int64_t samples = static_cast<int64_t>(step.n) * kFreq / 1000;
      if (step.kind == Step::kMarker)
        want.Pulse(step.n);
      else if (step.kind == Step::kHoldThenLow)
        want.Hold(samples).SetLevel(kLo);
      else
        want.SetLevel(kLo).Hold(samples);
    }
    want.Hold(kFreq);
    EXPECT_EQ(r.runs, want.runs().runs());
    size_t at = 0;
    for (const std::string& line : c.lines) {
      size_t found = r.result.output.find(line, at);
      EXPECT_NE(found, std::string::npos) << "missing, in order: " << line << "\nin:\n" << r.result.output;
      if (found != std::string::npos) at = found + line.size();
    }
  }
}

TEST(RlmdeckFlow, EscapeAtASelectionEndsTheRun) {
  FlowRun r = Convert(Select({{1, "a"}}) + Marker(1), {}, "\x1b");
  EXPECT_EQ(r.result.status, 1);
  EXPECT_NE(r.result.output.find(">> Press the number!\n\n-- Error: ESCAPE key pressed!\n"), std::string::npos)
      << r.result.output;
}

// Stops and selections in playback stop the card and start it again after the key (the end of
// input here, read as Enter). Each stretch the card plays starts with its silent first half and
// then holds the halves it moved past; the samples emitted before a stop make sure that all that
// was generated before it is heard.
TEST(RlmdeckFlow, StopsInPlaybackRestartTheCard) {
  TempDir dir;
  const std::string blocks = Le1(0x12) + Le2(2168) + Le2(3) + Pause(0) + Le1(0x12) + Le2(4000) + Le2(1) +
                             Stop48k() + Select({{1, "a"}}) + Le1(0x12) + Le2(2168) + Le2(1);
  WriteFileBytes(dir.File("in.rlm"), RlmImageBuilder().str() + blocks);
  ProgramResult r = RunProgram("rlmdeck", {"/freq", "44100", dir.File("in.rlm")}, "", "",
                               {"BLASTER=A220 I5 D1", "RLMAUDIO=file:" + dir.File("p.wav")});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\nStarting playback on SoundBlaster using 44100 Hz frequency.\n\n"
                          "Block   1:    Pure Tone             Length:     3\n"
                          "Block   2:    Stop the tape command - Press any key to continue!\n"
                          "Block   3:    Pure Tone             Length:     1\n"
                          "Block   4:    Stop the tape in 48k mode - Press any key to continue!\n"
                          "Block   5:    Select :\n"
                          "    1 : a\n"
                          ">> Press the number!\n"
                          "Illegal Selection... Continuing...\n"
                          "Block   6:    Pure Tone             Length:     1\n"),
            std::string::npos)
      << r.output;
  WavCapture wav = ReadWav(dir.File("p.wav"));
  ASSERT_TRUE(wav.ok);
  RunList want;
  // Tone of 3 pulses; the stop drops to low and emits 2048 samples: 81 + 2048 generated.
  want.Add(0x80, 1024).Add(kLo, 27).Add(kHi, 27).Add(kLo, 27 + 943);
  // Tone of 1 pulse (50 samples) leaves the level high; the 48k stop emits 2048 at it.
  want.Add(0x80, 1024).Add(kLo, 50).Add(kHi, 974);
  // The selection emits 2048 at the current level.
  want.Add(0x80, 1024).Add(kHi, 1024);
  // The last tone and the closing second, of which the card plays all but the unfinished half.
  const int64_t last = 27 + 44100;
  want.Add(0x80, 1024).Add(kHi, 27).Add(kLo, (last / 1024 - 1) * 1024 - 27);
  EXPECT_EQ(ToRuns(std::vector<uint8_t>(wav.samples.begin(), wav.samples.end())), want.runs());
}

}  // namespace
