// Every program as a process against the numbers its switches take and the file names it is
// given: a value that is no number, lies outside the switch's range or is a switch word ends the
// run with an error naming the switch before anything is read or written; an empty file name is
// refused up front; a name that begins with a dot keeps it when the output name is made from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "support/c64_tape_encoder.h"
#include "support/rlm_image_builder.h"
#include "support/run_program.h"
#include "support/tap_builder.h"
#include "support/voc_builder.h"

namespace {

// Generous: the sanitizer build runs the same cases several times slower.
constexpr unsigned kTimeLimit = 60;

// A sanitizer report must not pass for the error status 1 (nor overflowing arithmetic for 0).
const std::vector<std::string> kEnv = {
    "BLASTER=A220 I5 D1", "RLMAUDIO=null", "ASAN_OPTIONS=exitcode=99:detect_leaks=1",
    "UBSAN_OPTIONS=exitcode=99:halt_on_error=1:print_stacktrace=1"};

const std::map<std::string, std::string> kBanners = {
    {"rlmdeck", "\nRilmar Utilities - Play RLM , RLM to VOC Converter and RLM Info v0.59b\n"},
    {"rlmgrab", "\nVOC or C64 TAP to RLM Converter v0.07b\n"},
    {"pulseout", "\nC64 TAP to VOC Converter & Play C64 TAP v0.03b\n"},
    {"pulsein", "\nVOC to C64 TAP Converter v0.04b\n"},
    {"rlmflat", "\nRLM to C64 TAP Converter v0.02b\n"},
};

C64Tape RomTape() {
  C64Tape t;
  t.Gap(100000).RomCopy(RomDataBytes(true, {1, 2, 3}), 100, 20).Gap(400000);
  return t;
}

const std::string kImage = RlmImageBuilder().Pause(10).str();

// The folder every run starts in: one input of each kind and a VOC file of the players' own
// kind, which they replace without /y when it is named as the output.
std::map<std::string, std::string> Folder() {
  return {{"in.tap", RomTape().ToTapFile()},
          {"in.voc", RomTape().ToVocFile(22050)},
          {"in.rlm", kImage},
          {"old.voc", VocBuilder().Terminator().Bytes()},
          {".hidden", kImage},
          {"sub/.hidden", kImage}};
}

struct Row {
  std::string program;
  std::vector<std::string> args;  // file names relative to the run's folder
  std::string error;              // the whole text after the banner is this error; empty: none
  std::string made = "";          // without an error: the one file the run adds
};

std::string Range(const std::string& word, const std::string& name, const std::string& range) {
  return "Value " + word + " for " + name + " is out of range (" + range + ")!";
}
std::string NoNumber(const std::string& word, const std::string& name) {
  return "Invalid value " + word + " for " + name + " !";
}

const Row kRows[] = {
    // Not a number, or a switch word where the number belongs.
    {"pulsein", {"/tresh", "abc", "in.voc"}, NoNumber("abc", "/tresh")},
    {"pulsein", {"/chan", "abc", "in.voc"}, NoNumber("abc", "/chan")},
    {"rlmgrab", {"/tresh", "abc", "in.voc"}, NoNumber("abc", "/tresh")},
    {"rlmgrab", {"/zero", "", "in.tap"}, NoNumber("", "/zero")},
    {"pulseout", {"/freq", "abc", "in.tap"}, NoNumber("abc", "/freq")},
    {"pulseout", {"/freq", "/y", "in.tap", "old.voc"}, NoNumber("/y", "/freq")},
    {"rlmdeck", {"/voc", "/freq", "/y", "in.rlm", "old.voc"}, NoNumber("/y", "/freq")},
    {"rlmdeck", {"/voc", "/b", "in.rlm", "in.rlm"}, NoNumber("in.rlm", "/b")},
    {"rlmgrab", {"/rom", "-", "in.tap"}, NoNumber("-", "/rom")},
    // Beyond the switch's range, or beyond 32 bits.
    {"pulsein", {"/tresh", "-1", "in.voc"}, Range("-1", "/tresh", "0 to 255")},
    {"pulsein", {"/t", "256", "in.voc"}, Range("256", "/t", "0 to 255")},
    {"pulsein", {"/chan", "65536", "in.voc"}, Range("65536", "/chan", "0 to 65535")},
    {"rlmgrab", {"/tresh", "300", "in.voc"}, Range("300", "/tresh", "0 to 255")},
    {"rlmgrab", {"/chan", "-1", "in.voc"}, Range("-1", "/chan", "0 to 65535")},
    {"rlmgrab", {"/ocean", "99", "in.tap"}, Range("99", "/ocean", "1 to 3")},
    {"rlmgrab", {"/ocean", "0", "in.tap"}, Range("0", "/ocean", "1 to 3")},
    {"rlmgrab", {"/pilot", "-5", "in.tap"}, Range("-5", "/pilot", "0 to 65535")},
    {"rlmgrab", {"/zero", "0", "in.tap"}, Range("0", "/zero", "1 to 65535")},
    {"rlmgrab", {"/zero", "99999999999", "in.tap"}, Range("99999999999", "/zero", "1 to 65535")},
    {"rlmgrab", {"/rom", "99999999999", "in.tap"},
     Range("99999999999", "/rom", "-2147483648 to 2147483647")},
    {"pulseout", {"/freq", "-1", "in.tap"}, Range("-1", "/freq", "0 to 1000000")},
    {"rlmdeck", {"/voc", "/f", "1000001Hz", "in.rlm"}, Range("1000001Hz", "/f", "0 to 1000000")},
    {"rlmdeck", {"/voc", "/e", "-1", "in.rlm"}, Range("-1", "/e", "0 to 2147483647")},
    {"rlmdeck", {"/voc", "/b", "-99999999999", "in.rlm"},
     Range("-99999999999", "/b", "-2147483648 to 2147483647")},
    // A negative ROM count never runs out, the most negative one included.
    {"rlmgrab", {"/rom", "-2147483648", "in.tap", "out.rlm"}, "", "out.rlm"},
    // Empty file names.
    {"rlmflat", {"in.rlm", ""}, "Output file name is empty!"},
    {"rlmflat", {""}, "Input file name is empty!"},
    {"rlmgrab", {"in.tap", ""}, "Output file name is empty!"},
    {"pulsein", {"in.voc", ""}, "Output file name is empty!"},
    {"pulseout", {"", "out.voc"}, "Input file name is empty!"},
    {"rlmdeck", {"/voc", "in.rlm", ""}, "Output file name is empty!"},
    // A name that begins with a dot keeps its whole name.
    {"rlmflat", {".hidden"}, "", ".hidden.tap"},
    {"rlmflat", {"sub/.hidden"}, "", "sub/.hidden.tap"},
};

// Every file below `dir`, by its name relative to it, with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file())
      files[std::filesystem::relative(e.path(), dir).string()] = ReadFileBytes(e.path().string());
  return files;
}

TEST(SwitchValues, RefusedUpFrontOrTakenWhole) {
  for (const Row& row : kRows) {
    std::string what = row.program;
    for (const std::string& a : row.args) what += " '" + a + "'";
    SCOPED_TRACE(what);
    TempDir dir;
    std::filesystem::create_directory(dir.File("sub"));
    for (const auto& [name, bytes] : Folder()) WriteFileBytes(dir.File(name), bytes);
    const ProgramResult r = RunProgram(row.program, row.args, "", dir.path(), kEnv, kTimeLimit);
    std::map<std::string, std::string> expected = Folder();
    std::map<std::string, std::string> now = Snapshot(dir.path());
    if (!row.error.empty()) {
      EXPECT_EQ(r.status, 1);
      // Nothing was read before the error: the banner is all that precedes it.
      EXPECT_EQ(r.output, kBanners.at(row.program) + "\n-- Error: " + row.error + "\n");
    } else {
      EXPECT_TRUE(r.status == 0 || r.status == 2) << r.status << "\n" << r.output;
      EXPECT_EQ(r.output.find("-- Error: "), std::string::npos) << r.output;
      EXPECT_FALSE(now[row.made].empty()) << "no " << row.made;
      expected[row.made] = now[row.made];
    }
    EXPECT_EQ(now, expected) << "files changed, left behind or missing";
  }
}

}  // namespace
