// -h, --help and --version as the whole command line; with any other word beside them they are
// file names as before.
#include <gtest/gtest.h>

#include "shared/run/suite_version.h"
#include "support/run_program.h"

namespace {

const char* const kPrograms[] = {"rlmdeck", "rlmgrab", "pulseout", "pulsein", "rlmflat"};

}  // namespace

TEST(CommandWords, HelpPrintsWhatARunWithoutArgumentsPrints) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    const ProgramResult bare = RunProgram(program, {});
    ASSERT_EQ(bare.status, 0);
    ASSERT_NE(bare.output.find("Usage: "), std::string::npos);
    for (const char* word : {"-h", "--help"}) {
      const ProgramResult help = RunProgram(program, {word}, "", "", {"BLASTER="});
      EXPECT_EQ(help.status, 0) << word;
      EXPECT_EQ(help.output, bare.output) << word;
    }
  }
}

TEST(CommandWords, VersionPrintsTheProgramAndTheSuiteVersion) {
  for (const char* program : kPrograms) {
    const ProgramResult r = RunProgram(program, {"--version"});
    EXPECT_EQ(r.status, 0) << program;
    EXPECT_EQ(r.output, std::string(program) + " " + kSuiteVersion + "\n");
  }
}

TEST(CommandWords, BesideOtherWordsTheyAreFileNames) {
  TempDir dir;
  // rlmflat takes "--help" as its input and the next word as the output.
  ProgramResult r = RunProgram("rlmflat", {"--help", "out.tap"}, "", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("-- Error: "), std::string::npos);
  EXPECT_EQ(r.output.find("Usage: "), std::string::npos);
  // A third word after two names is one too many, "--version" included.
  r = RunProgram("pulsein", {"a.voc", "b.tap", "--version"}, "", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("Too Many files on command line!"), std::string::npos);
  // "-h" alone names no input of rlmdeck's: help, not the sound card.
  r = RunProgram("rlmdeck", {"-h"}, "", "", {"BLASTER="});
  EXPECT_EQ(r.output.find("SoundBlaster could not be detected!"), std::string::npos);
}
