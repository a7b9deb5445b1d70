// Tapes that can never end: a walk that comes back to a state it was in, with sound in between
// and no key the user answered, ends with an error naming the block that goes back, in every
// mode that follows the flow, and leaves no output behind. Tapes with long loops and calls that
// do end still play to their end. Also the cycle finder itself, on sequences of known shape.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "rlmdeck/endless_walk.h"
#include "support/rlm_image_builder.h"
#include "support/run_program.h"

namespace {

constexpr unsigned kTimeLimit = 60;

std::string Pause(int ms) { return Le1(0x20) + Le2(static_cast<uint16_t>(ms)); }
std::string Select(int offset) { return Le1(0x28) + Le2(5) + Le1(1) + Le2(static_cast<uint16_t>(offset)) + Le1(1) + "a"; }
std::string Stop48k() { return Le1(0x2A) + Le4(0); }
std::string Tone() { return Le1(0x12) + Le2(2168) + Le2(200); }

std::string Image(const std::string& blocks) { return RlmImageBuilder().str() + blocks; }

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

struct Endless {
  const char* what;
  std::string blocks;
  std::string message;  // the error's text
};

const std::vector<Endless>& EndlessTapes() {
  static const std::vector<Endless> tapes = {
      {"a pause, then a jump back to it", Pause(1000) + JumpBlock(-1),
       "Block 2 jumps back to block 1: the tape would never end!"},
      {"a tone and a jump back over a group", Tone() + Le1(0x21) + Le1(1) + "g" + Le1(0x22) + JumpBlock(-3),
       "Block 4 jumps back to block 1: the tape would never end!"},
      {"a call whose return leads to a jump back to the call", Pause(20) + CallsBlock({2}) + JumpBlock(-2) + Pause(20) + ReturnBlock(),
       "Block 3 jumps back to block 1: the tape would never end!"},
      {"a call that jumps back to its call sequence", CallsBlock({1}) + Pause(20) + JumpBlock(-2),
       "Block 3 jumps back to block 1: the tape would never end!"},
      {"a loop restarted by a jump", LoopStartBlock(3) + Pause(10) + LoopEndBlock() + JumpBlock(-3),
       "Block 4 jumps back to block 1: the tape would never end!"},
      {"a jump back past a loop end that has finished", LoopStartBlock(3) + JumpBlock(2) + LoopEndBlock() + Pause(5) + JumpBlock(-2),
       "Block 5 jumps back to block 3: the tape would never end!"},
      {"a long loop restarted by a jump", LoopStartBlock(2000) + Tone() + LoopEndBlock() + JumpBlock(-3),
       "Block 4 jumps back to block 1: the tape would never end!"},
      {"stops and a select in the cycle, with the input at its end",
       Pause(0) + Stop48k() + Select(-2) + Pause(5) + JumpBlock(-4),
       "Block 5 jumps back to block 1: the tape would never end!"},
  };
  return tapes;
}

struct Mode {
  const char* what;
  std::vector<std::string> args;  // "t.rlm" is the image
  bool follows;                   // follows the flow; the reports list every block once
};

const std::vector<Mode>& Modes() {
  static const std::vector<Mode> modes = {
      {"playback", {"t.rlm"}, true},
      {"playback in 128k mode", {"/128", "t.rlm"}, true},
      {"VOC", {"/voc", "t.rlm", "t.voc"}, true},
      {"VOC with the derived name", {"/voc", "t.rlm"}, true},
      {"WAV", {"/wav", "t.rlm", "t.wav"}, true},
      {"WAV by its name", {"t.rlm", "out.wav"}, true},
      {"VOC to standard output", {"/voc", "t.rlm", "-"}, true},
      {"one line per block", {"/one", "t.rlm"}, false},
      {"extensive report", {"/info", "t.rlm"}, false},
  };
  return modes;
}

const std::vector<std::string> kEnv = {"BLASTER=A220 I5 D1", "RLMAUDIO=null"};

}  // namespace

TEST(EndlessTape, EndsWithAnErrorInEveryModeThatFollowsTheFlow) {
  for (const Endless& tape : EndlessTapes()) {
    for (const Mode& mode : Modes()) {
      SCOPED_TRACE(std::string(tape.what) + ", " + mode.what);
      TempDir dir;
      WriteFileBytes(dir.File("t.rlm"), Image(tape.blocks));
      const ProgramResult r = RunProgram("rlmdeck", mode.args, "", dir.path(), kEnv, kTimeLimit);
      ASSERT_FALSE(r.timed_out);
      // With the data on standard output the console goes to standard error.
      const std::string console = r.output + r.errors;
      const std::string end = console.substr(console.size() > 600 ? console.size() - 600 : 0);
      const std::string error = "\n-- Error: " + tape.message + "\n";
      EXPECT_EQ(r.status, mode.follows ? 1 : 0) << end;
      EXPECT_EQ(console.find(error) != std::string::npos, mode.follows) << end;
      if (mode.follows) {
        EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"t.rlm"});
      }
    }
  }
}

TEST(EndlessTape, KeysTheUserGivesKeepTheWalkGoingUntilTheyRunOut) {
  TempDir dir;
  WriteFileBytes(dir.File("t.rlm"), Image(Pause(5) + Select(-1) + JumpBlock(-2)));
  const ProgramResult r = RunProgram("rlmdeck", {"/voc", "t.rlm", "t.voc"}, "111", dir.path(), kEnv, kTimeLimit);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("\n-- Error: Block 3 jumps back to block 1: the tape would never end!\n"), std::string::npos);
  // Three selections by key, then the end of the input answers with Enter: an illegal choice
  // every time, so the walk goes round alike until a round is met again.
  EXPECT_GE(Count(r.output, ">> Press the number!"), 5) << r.output;
  EXPECT_EQ(Count(r.output, "Illegal Selection"), Count(r.output, ">> Press the number!") - 3) << r.output;
}

TEST(EndlessTape, AnOlderOutputStaysAsItWas) {
  TempDir dir;
  WriteFileBytes(dir.File("t.rlm"), Image(EndlessTapes().front().blocks));
  const std::vector<std::vector<std::string>> runs = {{"/voc", "/y", "t.rlm", "old.voc"},
                                                       {"/y", "t.rlm", "old.wav"}};
  for (const auto& args : runs) {
    const std::string out = args.back();
    const std::string old = "older output " + std::string(1000, 'o');
    WriteFileBytes(dir.File(out), old);
    const ProgramResult r = RunProgram("rlmdeck", args, "", dir.path(), kEnv, kTimeLimit);
    EXPECT_EQ(r.status, 1) << out << r.output;
    EXPECT_EQ(ReadFileBytes(dir.File(out)), old) << out;
  }
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"t.rlm", "old.voc", "old.wav"}));
}

TEST(EndlessTape, LongLoopsAndCallsThatEndStillPlay) {
  struct Ending {
    const char* what;
    std::string blocks;
    std::string line;  // a line printed once a round
    int rounds;
  };
  const std::vector<Ending> tapes = {
      {"a loop of 65535 rounds", LoopStartBlock(65535) + Pause(1) + LoopEndBlock(), "Still To Go", 65534},
      {"calls of a stretch that holds a loop", CallsBlock({2, 2, 2}) + JumpBlock(5) + LoopStartBlock(300) + Tone() + LoopEndBlock() +
                                                   ReturnBlock() + Pause(1),
       "Still To Go", 3 * 299},
      {"a call sequence played again by a loop", LoopStartBlock(400) + CallsBlock({2, 4}) + LoopEndBlock() + Tone() + ReturnBlock() +
                                                     Pause(1) + ReturnBlock(),
       "Last Call Finished", 400},
      {"a call back, played again by a loop", JumpBlock(3) + Tone() + ReturnBlock() + LoopStartBlock(400) + CallsBlock({-3}) + LoopEndBlock() +
                                                  Pause(1),
       "Last Call Finished", 400},
  };
  for (const Ending& tape : tapes) {
    SCOPED_TRACE(tape.what);
    TempDir dir;
    WriteFileBytes(dir.File("t.rlm"), Image(tape.blocks));
    const ProgramResult r = RunProgram("rlmdeck", {"/voc", "t.rlm", "t.voc"}, "", dir.path(), kEnv, kTimeLimit);
    EXPECT_EQ(r.status, 0) << r.output.substr(r.output.size() > 2000 ? r.output.size() - 2000 : 0);
    EXPECT_EQ(Count(r.output, tape.line), tape.rounds);
    EXPECT_TRUE(FileExists(dir.File("t.voc")));
  }
}

// Sequences that run `tail` distinct states and then go round `cycle` states forever are found
// to repeat within the way in and three rounds, at a state that truly comes again; sequences of
// distinct states never are; a wait the user answered starts the search afresh.
TEST(CycleFinder, FindsEveryCycleSoonAndNothingElse) {
  auto state = [](int i) { return rlmdeck::WalkState{i, 0, 0, 0, 0, 0, 0x10}; };
  for (int tail = 0; tail <= 40; ++tail) {
    for (int cycle = 1; cycle <= 40; ++cycle) {
      rlmdeck::CycleFinder finder;
      int steps = 0;
      while (!rlmdeck::ComesAgain(finder, state(steps < tail ? steps : tail + (steps - tail) % cycle), 0)) {
        ASSERT_LE(++steps, 2 * std::max(tail, cycle) + cycle) << tail << " " << cycle;
      }
      EXPECT_GE(steps, tail + cycle) << tail << " " << cycle;
    }
  }
  rlmdeck::CycleFinder finder;
  for (int i = 0; i < 100000; ++i) ASSERT_FALSE(rlmdeck::ComesAgain(finder, state(i), 0));
  rlmdeck::CycleFinder waits;
  for (uint64_t i = 0; i < 1000; ++i) ASSERT_FALSE(rlmdeck::ComesAgain(waits, state(static_cast<int>(i % 2)), i));
  EXPECT_FALSE(rlmdeck::ComesAgain(waits, state(0), 999));
  EXPECT_FALSE(rlmdeck::ComesAgain(waits, state(1), 999));
  EXPECT_TRUE(rlmdeck::ComesAgain(waits, state(0), 999));
}
