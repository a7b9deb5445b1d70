// Key waits of a run whose standard input has ended (or is closed from the start) continue at
// once: paged reports, stop and select blocks in playback and conversion, and the key check
// of card playback. Every run must finish normally within its time limit.
#include <gtest/gtest.h>

#include "support/rlm_image_builder.h"
#include "support/run_program.h"
#include "support/tap_builder.h"

namespace {

const std::vector<std::string> kEnv = {"BLASTER=A220 I5 D1", "RLMAUDIO=null"};

// Many blocks (several report pages), a stop in 48k mode, a selection, a stop of the tape.
std::string WaitingImage() {
  RlmImageBuilder b;
  for (int i = 0; i < 40; ++i) b.Pause(1).Description("line " + std::to_string(i));
  b.Block(0x2A, Le4(0)).Pause(1);
  b.Block(0x28, Le2(9) + Le1(2) + Le2(1) + Le1(1) + "a" + Le2(2) + Le1(1) + "b").Pause(1).Pause(1);
  b.Pause(0).Pause(1);
  return b.str();
}

}  // namespace

TEST(KeyWaits, EndOfInputContinuesEveryWait) {
  TempDir dir;
  WriteFileBytes(dir.File("w.rlm"), WaitingImage());
  WriteFileBytes(dir.File("p.tap"), TapFileBytes(std::vector<uint8_t>(500, 0x30)));
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string waited;  // a text printed at a wait
    bool playback;       // card playback: a waiting key would end it ("Key pressed!")
  };
  const std::vector<Case> cases = {
      {"rlmdeck", {"/info", "/p", "w.rlm"}, "scroll?", false},
      {"rlmdeck", {"/one", "/p", "/x", "w.rlm"}, "scroll?", false},
      {"rlmdeck", {"w.rlm"}, "Press any key", true},
      {"rlmdeck", {"w.rlm"}, ">> Press the number!", true},
      {"rlmdeck", {"/voc", "w.rlm", "w.voc"}, ">> Press the number!", false},
      {"pulseout", {"/play", "p.tap"}, "", true},
  };
  for (const Case& c : cases) {
    if (!FileExists(BinaryPath(c.program))) continue;
    // No key at all, and (where a key does not end the run) fewer keys than waits.
    for (const std::string& input : {std::string(), std::string("1")}) {
      if (c.playback && !input.empty()) continue;
      ProgramResult r = RunProgram(c.program, c.args, input, dir.path(), kEnv, 60);
      std::string what = c.program + " (keys \"" + input + "\")";
      for (const auto& a : c.args) what += " " + a;
      EXPECT_FALSE(r.timed_out) << what;
      EXPECT_EQ(r.status, 0) << what << "\n" << r.output;
      EXPECT_EQ(r.output.find("-- Error: "), std::string::npos) << what << "\n" << r.output;
      EXPECT_NE(r.output.find(c.waited), std::string::npos) << what << "\n" << r.output;
    }
  }
}
