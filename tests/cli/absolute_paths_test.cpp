// Every program takes absolute input and output paths (words with a further "/" after the first
// character are file names, not switches), while single-word switches behave as before.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/c64_tape_encoder.h"
#include "support/run_program.h"
#include "support/tap_builder.h"
#include "support/voc_builder.h"

namespace {

std::string ExampleImage() { return ReadFileBytes(std::string(RLM_SOURCE_DIR) + "/examples/example.rlm"); }

std::string RomTape() {
  C64Tape tape;
  tape.RomCopy(RomHeaderBytes(true, 1, 0x0801, 0x0810, "ABS PATH"), 0x6A00, 0)
      .Gap(3500000 * 0.5)
      .RomCopy(RomHeaderBytes(false, 1, 0x0801, 0x0810, "ABS PATH"), 0x4F, 0x4E);
  return tape.ToTapFile();
}

std::string SampledWaves() {
  std::vector<uint8_t> s;
  for (int i = 0; i < 50; ++i) {
    s.insert(s.end(), 5, 0x20);
    s.insert(s.end(), 5, 0xE0);
  }
  return VocBuilder().Sound9(44100, s).Terminator().Bytes();
}

struct Row {
  const char* program;
  std::string input;       // bytes of a valid input
  const char* in_name;     // its file name (with dots and spaces)
  const char* out_name;    // the output name given on the command line
  std::vector<std::string> switches;  // switches in front of the file names
  const char* switch_mark; // a text the run prints only when the switches were taken
};

std::vector<Row> Rows() {
  return {
      {"rlmdeck", ExampleImage(), "my tape.v1.rlm", "out put.1.voc", {"/voc", "/freq", "22050"},
       "Creating .VOC file using 22050 Hz frequency."},
      {"rlmflat", ExampleImage(), "my tape.v1.rlm", "out put.1.tap", {}, ""},
      {"pulseout", TapFileBytes({30, 40, 50, 0, 60}), "my pulses.v1.tap", "out put.1.voc",
       {"/freq", "11025"}, ""},
      {"pulsein", SampledWaves(), "my sampling.v1.voc", "out put.1.tap", {"/tresh", "128"}, ""},
      {"rlmgrab", RomTape(), "my cassette.v1.tap", "out put.1.rlm", {"/rom", "5"}, ""},
  };
}

}  // namespace

TEST(AbsolutePaths, EveryProgramTakesAbsoluteInputAndOutputPaths) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.program);
    TempDir dir;
    std::filesystem::create_directory(dir.File("a folder.d"));
    const std::string in = std::filesystem::absolute(dir.File("a folder.d/" + std::string(row.in_name)));
    const std::string out = std::filesystem::absolute(dir.File("a folder.d/" + std::string(row.out_name)));
    ASSERT_EQ(in[0], '/');
    WriteFileBytes(in, row.input);

    std::vector<std::string> args = row.switches;
    args.push_back(in);
    args.push_back(out);
    ProgramResult r = RunProgram(row.program, args, "", "", {"RLMAUDIO=null"});
    EXPECT_EQ(r.output.find("Invalid Option"), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(FileExists(out)) << r.output;
    EXPECT_GT(ReadFileBytes(out).size(), 0u);
    EXPECT_EQ(ReadFileBytes(in), row.input);  // the input is never touched
    if (*row.switch_mark) {
      EXPECT_NE(r.output.find(row.switch_mark), std::string::npos) << r.output;
    }

    // Without an output name the output lands beside the absolute input.
    std::filesystem::remove(out);
    args.pop_back();
    r = RunProgram(row.program, args, "", "", {"RLMAUDIO=null"});
    EXPECT_EQ(r.status, 0) << r.output;
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.File("a folder.d"))) {
      (void)e;
      ++files;
    }
    EXPECT_EQ(files, 2u) << "input and the derived output";
  }
}

TEST(AbsolutePaths, SingleWordSwitchesStaySwitches) {
  for (const char* program : {"rlmdeck", "rlmflat", "pulseout", "pulsein", "rlmgrab"}) {
    SCOPED_TRACE(program);
    ProgramResult r = RunProgram(program, {"/qq", "x"});
    EXPECT_NE(r.output.find("\n-- Error: Invalid Option /qq !\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 1);
    // A root-folder file written as "//name" is a file name, not a switch.
    r = RunProgram(program, {"//no-such-file.x"});
    EXPECT_EQ(r.output.find("Invalid Option"), std::string::npos) << r.output;
    EXPECT_EQ(r.status, 1);
  }
}
