// Inputs cut short and inputs that never end, as processes. A VOC file that ends inside a block
// and a TAP file that holds fewer pulse bytes than its header gives are used up to the cut, with
// a warning naming them damaged, their output written and status 2; files that are whole say
// nothing new. A stream on standard input that never ends is read only until it holds more than
// the program can take, then the run ends with the limit message, within seconds and well below
// the memory an endless read would fill.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "shared/run/console_text.h"
#include "support/c64_tape_encoder.h"
#include "support/rlm_image_builder.h"
#include "support/run_program.h"
#include "support/tap_builder.h"
#include "support/voc_builder.h"

namespace {

// Generous: the sanitizer build runs several times slower.
constexpr unsigned kTimeLimit = 60;
const std::vector<std::string> kEnv = {"BLASTER=A220 I5 D1", "RLMAUDIO=null"};
constexpr uint64_t kTwoGib = uint64_t{1} << 31, kFourGib = uint64_t{1} << 32;

// A tape whose one ROM block every reader of it finds.
C64Tape RomTape() {
  C64Tape t;
  t.Gap(100000).RomCopy(RomDataBytes(true, {1, 2, 3}), 100, 20).Gap(400000);
  return t;
}

std::string WithTapLength(std::string tap, uint32_t length) {
  for (int i = 0; i < 4; ++i) tap[16 + i] = static_cast<char>(length >> (8 * i));
  return tap;
}

struct CutRow {
  std::string what;
  std::string program;
  std::string input_name;  // "-": the input comes on standard input
  std::string input;
  std::string output_name;
  std::string warning;  // the whole warning text after "-- Warning: "; empty: none
  int status;
};

std::vector<CutRow> CutRows() {
  const std::vector<uint8_t> samples = RomTape().ToSamples(22050);
  const int n = static_cast<int>(samples.size());
  const std::string voc = RomTape().ToVocFile(22050);
  // Without its terminator and its last 1000 samples: the file ends inside the sound block.
  const std::string cut_voc = voc.substr(0, voc.size() - 4 - 1000);
  const std::string voc_text_cut = VocBuilder().Sound9(22050, samples).Block(5, "te", 0xFFFFFF).Bytes();
  const std::string voc_lone_end = VocBuilder().Sound9(22050, samples).Raw(std::string(1, '\0')).Bytes();
  const std::vector<uint8_t> pulses = RomTape().ToTapPulses();
  const uint32_t p = static_cast<uint32_t>(pulses.size());
  const std::string tap = TapFileBytes(pulses);
  const std::string short_tap = WithTapLength(tap, p + 1000);
  const std::string damaged_voc = Format("is damaged after sample %d; the rest is left out", n - 1000);
  const std::string damaged_tap = Format("is damaged: its header gives %u pulse bytes, the file holds %u", p + 1000, p);
  return {
      {"VOC cut inside its sound block", "pulsein", "cut.voc", cut_voc, "out.tap", "cut.voc " + damaged_voc, 2},
      {"VOC cut inside its sound block", "rlmgrab", "cut.voc", cut_voc, "out.rlm", "cut.voc " + damaged_voc, 2},
      {"VOC cut, on standard input", "pulsein", "-", cut_voc, "out.tap", "- " + damaged_voc, 2},
      {"VOC cut, on standard input", "rlmgrab", "-", cut_voc, "out.rlm", "- " + damaged_voc, 2},
      {"VOC cut inside a text block", "pulsein", "text.voc", voc_text_cut, "out.tap",
       Format("text.voc is damaged after sample %d; the rest is left out", n), 2},
      {"VOC ending in a lone terminator byte", "pulsein", "end.voc", voc_lone_end, "out.tap", "", 0},
      {"TAP shorter than its length", "pulseout", "cut.tap", short_tap, "out.voc", "cut.tap " + damaged_tap, 2},
      {"TAP shorter than its length", "rlmgrab", "cut.tap", short_tap, "out.rlm", "cut.tap " + damaged_tap, 2},
      {"TAP shorter, on standard input", "rlmgrab", "-", short_tap, "out.rlm", "- " + damaged_tap, 2},
      {"TAP of length 0", "pulseout", "zero.tap", WithTapLength(tap, 0), "out.voc", "", 0},
      {"TAP of length 0", "rlmgrab", "zero.tap", WithTapLength(tap, 0), "out.rlm", "", 0},
      {"TAP longer than its length", "rlmgrab", "long.tap", WithTapLength(tap, p - 10), "out.rlm", "", 0},
  };
}

// What an endless stream on standard input is made of: `head`, then the output of `source`
// (a command that never ends); and the most bytes the program may take of it before it stops.
struct EndlessRow {
  std::string what;
  std::vector<std::string> args;  // the program, then its arguments
  std::string head;
  std::string source;
  std::string error;  // the text after "-- Error: "
  uint64_t limit;     // bytes; what the pipes hold beside it is allowed for
};

std::string VocHead() { return VocBuilder().Bytes(); }

std::string WavHead() {
  // 8-bit mono at 44100 Hz, the sizes a recorder leaves when it streams.
  return "RIFF" + Le4(0xFFFFFFFF) + "WAVEfmt " + Le4(16) + Le2(1) + Le2(1) + Le4(44100) +
         Le4(44100) + Le2(1) + Le2(8) + "data" + Le4(0xFFFFFFFF);
}

struct EndlessResult {
  int status = -1;
  std::string console;
  uint64_t taken = 0;  // bytes of the stream that went into the program's pipe
};

// Runs the row under an address-space limit of 14 GiB (where the build allows one), so that a
// program that reads on without end fails with the memory message instead of filling the
// machine; `timeout` ends one that hangs (status 124). `dd` between the stream and the program
// counts the bytes it passed on before the program stopped reading.
EndlessResult RunEndless(const EndlessRow& row, const TempDir& dir) {
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  const std::string limit;
#else
  const std::string limit = "ulimit -v 14680064; ";
#endif
#else
  const std::string limit = "ulimit -v 14680064; ";
#endif
  WriteFileBytes(dir.File("head.bin"), row.head);
  std::string program = "timeout 120 " + BinaryPath(row.args[0]);
  for (size_t i = 1; i < row.args.size(); ++i) program += " '" + row.args[i] + "'";
  // With SIGPIPE ignored, dd reports its count when the program's end breaks its pipe.
  const std::string cmd = "cd '" + dir.path() + "' && (" + limit + "trap '' PIPE; { cat head.bin; exec " +
                          row.source + "; } 2>/dev/null | LC_ALL=C dd bs=1M 2>dd.txt | " +
                          "BLASTER='A220 I5 D1' RLMAUDIO=null " + program + ") > console.txt 2>&1";
  EndlessResult r;
  const int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.console = ReadFileBytes(dir.File("console.txt"));
  const std::string dd = ReadFileBytes(dir.File("dd.txt"));
  const size_t at = dd.find(" bytes");
  if (at != std::string::npos) r.taken = std::stoull(dd.substr(dd.rfind('\n', at) + 1));
  return r;
}

void CheckEndless(const std::vector<EndlessRow>& rows) {
  // The pipes between the stream and the program, and dd's own piece.
  constexpr uint64_t kInPipes = uint64_t{8} << 20;
  for (const EndlessRow& row : rows) {
    SCOPED_TRACE(row.what + ": " + row.args[0]);
    TempDir dir;
    const EndlessResult r = RunEndless(row, dir);
    EXPECT_EQ(r.status, 1) << r.console;
    EXPECT_NE(r.console.find("\n-- Error: " + row.error + "\n"), std::string::npos) << r.console;
    EXPECT_GT(r.taken, row.limit);
    EXPECT_LT(r.taken, row.limit + kInPipes);
    // Nothing but the stream's head and the texts of the run: no output was begun.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 3u);
  }
}

}  // namespace

TEST(CutInput, WarnsDamagedWritesTheOutputAndEndsWithTwo) {
  for (const CutRow& row : CutRows()) {
    SCOPED_TRACE(row.what + ": " + row.program);
    TempDir dir;
    const bool piped = row.input_name == "-";
    if (!piped) WriteFileBytes(dir.File(row.input_name), row.input);
    const ProgramResult r = RunProgram(row.program, {row.input_name, row.output_name},
                                       piped ? row.input : "", dir.path(), kEnv, kTimeLimit);
    EXPECT_EQ(r.status, row.status) << r.output;
    EXPECT_EQ(r.output.find("-- Error"), std::string::npos) << r.output;
    if (row.warning.empty()) {
      EXPECT_EQ(r.output.find("damaged"), std::string::npos) << r.output;
    } else {
      // Once, after the loading lines.
      const size_t at = r.output.find("\n-- Warning: " + row.warning + "\n");
      EXPECT_NE(at, std::string::npos) << r.output;
      if (at == std::string::npos) continue;
      EXPECT_EQ(r.output.find("damaged", at + row.warning.size()), std::string::npos) << r.output;
      const size_t loading = r.output.find("Loading File (");
      if (loading != std::string::npos) {
        EXPECT_LT(loading, at) << r.output;
      }
    }
    // More than a header: the block or the pulses are in it.
    EXPECT_GT(ReadFileBytes(dir.File(row.output_name)).size(), 40u);
    if (!piped) {
      EXPECT_TRUE(ReadFileBytes(dir.File(row.input_name)) == row.input);
    }
  }
}

// The samples and pulses before the cut are used as a whole file's are: a VOC cut in its closing
// gap gives the image of a whole file of the samples before the cut, a TAP with a lying length
// that of the true one.
TEST(CutInput, WhatPrecedesTheCutIsUsedAsBefore) {
  TempDir dir;
  const std::string voc = RomTape().ToVocFile(22050);
  std::vector<uint8_t> kept = RomTape().ToSamples(22050);
  kept.resize(kept.size() - 1000);
  WriteFileBytes(dir.File("whole.voc"), VocBuilder().Sound9(22050, kept).Terminator().Bytes());
  WriteFileBytes(dir.File("cut.voc"), voc.substr(0, voc.size() - 4 - 1000));
  const std::string tap = TapFileBytes(RomTape().ToTapPulses());
  WriteFileBytes(dir.File("whole.tap"), tap);
  WriteFileBytes(dir.File("cut.tap"), WithTapLength(tap, 0xFFFFFFFF));
  for (const std::string kind : {"voc", "tap"}) {
    const ProgramResult whole = RunProgram("rlmgrab", {"whole." + kind, "whole.rlm"}, "", dir.path(), kEnv, kTimeLimit);
    const ProgramResult cut = RunProgram("rlmgrab", {"cut." + kind, "cut.rlm"}, "", dir.path(), kEnv, kTimeLimit);
    EXPECT_EQ(whole.status, 0) << whole.output;
    EXPECT_EQ(cut.status, 2) << cut.output;
    EXPECT_TRUE(ReadFileBytes(dir.File("whole.rlm")) == ReadFileBytes(dir.File("cut.rlm"))) << kind;
  }
}

// The limits that come from counting: pulse bytes and samples in 32 bits, and a VOC stream's
// bytes, which are read on through blocks that hold no samples without being kept.
TEST(EndlessInput, CountedInputsEndAtTheirLimit) {
  const std::string tap_head = TapFileBytes({});
  const std::string sound = "yes \"$(printf '\\002')\"";  // type 2 blocks, "\x02\n" their samples
  CheckEndless({
      {"TAP header, then zeros", {"rlmgrab", "-", "out.rlm"}, tap_head, "cat /dev/zero",
       "- is too long: more than 2147483647 pulse bytes", kTwoGib},
      {"VOC header, then sound blocks", {"pulsein", "-", "out.tap"}, VocHead(), sound,
       "- is too long: more than 2147483647 samples", kTwoGib},
      {"VOC header, then sound blocks", {"rlmgrab", "-", "out.rlm"}, VocHead(), sound,
       "- is too long: more than 2147483647 samples", kTwoGib},
      {"VOC header, then blocks of no samples", {"pulsein", "-", "out.tap"}, VocHead(), "yes",
       "- is too long: more than 4294967296 bytes", kFourGib},
  });
}

// The limits of inputs that are held whole: a TAP stream's pulse bytes for pulseout (all a length
// field can count), and 4 GiB for a sound file or an image.
TEST(EndlessInput, HeldInputsEndAtFourGib) {
  CheckEndless({
      {"TAP header, then zeros", {"pulseout", "-", "out.voc"}, TapFileBytes({}), "cat /dev/zero",
       "- is too long: more than 4294967295 pulse bytes", kFourGib},
      {"WAV header, then zeros", {"pulsein", "-", "out.tap"}, WavHead(), "cat /dev/zero",
       "- is too long: more than 4294967296 bytes", kFourGib},
      // rlmdeck loads its image the same way, with its own memory message.
      {"image header, then zeros", {"rlmflat", "-", "out.tap"}, RlmImageBuilder().str(),
       "cat /dev/zero", "Not enough memory to load input file!", kFourGib},
  });
}
