// Every program with "-" for its input or output (or /dev/stdout), as a process: input from standard input (or
// a FIFO) gives the same output bytes and console text as the file does; output to standard
// output gives the same bytes as the file, with standard output holding only the data and the
// console text on standard error; a WAV sent to a pipe carries streaming sizes; and "-" as the
// only file name is refused with the error that asks for an output name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <thread>

#include "support/c64_tape_encoder.h"
#include "support/rlm_image_builder.h"
#include "support/run_program.h"
#include "support/sndfile_writer.h"

#ifdef RLM_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace {

constexpr unsigned kTimeLimit = 60;

C64Tape RomTape() {
  C64Tape t;
  t.Gap(100000).RomCopy(RomDataBytes(true, {1, 2, 3}), 100, 20).Gap(400000);
  return t;
}

// A FLAC file of the tape's samples (16 bits), or empty without libsndfile.
std::string FlacSampling(const TempDir& dir) {
  std::vector<int32_t> frames;
  for (uint8_t s : RomTape().ToSamples(22050)) frames.push_back((static_cast<int32_t>(s) - 128) << 24);
#ifdef RLM_HAVE_SNDFILE
  const std::string path = dir.File("made.flac");
  if (WriteSndfile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 22050, frames)) return ReadFileBytes(path);
#endif
  (void)dir;
  return {};
}

struct Row {
  std::string what;
  std::string program;
  std::vector<std::string> switches;
  std::string input_name;  // the input's name in the file run
  std::string input;       // its bytes
  std::string output_name;
};

std::vector<Row> Rows(const TempDir& dir) {
  const std::string image = RlmImageBuilder().Pause(10).str();
  const std::string tape = RomTape().ToTapFile();
  const std::string sampling = RomTape().ToVocFile(22050);
  std::vector<Row> rows = {
      {"rlmdeck to WAV", "rlmdeck", {"/wav"}, "in.rlm", image, "out.wav"},
      {"rlmdeck to VOC", "rlmdeck", {"/voc"}, "in.rlm", image, "out.voc"},
      {"rlmflat", "rlmflat", {}, "in.rlm", image, "out.tap"},
      {"pulseout to VOC", "pulseout", {}, "in.tap", tape, "out.voc"},
      {"pulseout to WAV", "pulseout", {"/wav"}, "in.tap", tape, "out.wav"},
      {"pulsein from VOC", "pulsein", {}, "in.voc", sampling, "out.tap"},
      {"rlmgrab from VOC", "rlmgrab", {}, "in.voc", sampling, "out.rlm"},
      {"rlmgrab from TAP", "rlmgrab", {}, "in.tap", tape, "out.rlm"},
  };
  const std::string flac = FlacSampling(dir);
  if (!flac.empty()) {
    rows.push_back({"pulsein from FLAC", "pulsein", {}, "in.flac", flac, "out.tap"});
    rows.push_back({"rlmgrab from FLAC", "rlmgrab", {"/chan", "1"}, "in.flac", flac, "out.rlm"});
  }
  return rows;
}

std::vector<std::string> Args(const Row& r, const std::string& in, const std::string& out) {
  std::vector<std::string> args = r.switches;
  args.push_back(in);
  args.push_back(out);
  return args;
}

bool IsWav(const std::string& name) { return name.size() > 4 && name.substr(name.size() - 4) == ".wav"; }

uint32_t Le32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

TEST(Pipes, StandardInputAndOutputGiveTheFileRunsBytes) {
  TempDir made;
  for (const Row& r : Rows(made)) {
    SCOPED_TRACE(r.what);
    TempDir dir;  // a folder per row: no output of another row is in the way
    WriteFileBytes(dir.File(r.input_name), r.input);
    const ProgramResult file = RunProgram(r.program, Args(r, r.input_name, r.output_name), "",
                                          dir.path(), {}, kTimeLimit);
    ASSERT_EQ(file.status, 0) << file.output;
    const std::string bytes = ReadFileBytes(dir.File(r.output_name));
    ASSERT_FALSE(bytes.empty());

    // Input from standard input: the same file and the same console text.
    const ProgramResult piped =
        RunProgram(r.program, Args(r, "-", "piped.out"), r.input, dir.path(), {}, kTimeLimit);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.output, file.output);
    EXPECT_TRUE(ReadFileBytes(dir.File("piped.out")) == bytes);

    // Output to standard output: only the data there, the console text on standard error.
    for (const std::string stdout_name : {"-", "/dev/stdout"}) {
      SCOPED_TRACE(stdout_name);
      const ProgramResult out = RunProgram(r.program, Args(r, r.input_name, stdout_name), "",
                                           dir.path(), {}, kTimeLimit);
      EXPECT_EQ(out.status, 0);
      EXPECT_EQ(out.errors, file.output);
      if (IsWav(r.output_name)) {
        // A pipe cannot be gone back to: the sizes are the streaming placeholders.
        ASSERT_EQ(out.output.size(), bytes.size());
        EXPECT_EQ(Le32At(out.output, 4), 0xFFFFFFFFu);
        EXPECT_EQ(Le32At(out.output, 40), 0xFFFFFFFFu);
        EXPECT_EQ(out.output.substr(8, 32), bytes.substr(8, 32));
        EXPECT_TRUE(out.output.substr(44) == bytes.substr(44));
      } else {
        EXPECT_TRUE(out.output == bytes);
      }
    }
  }
}

// A WAV from a pipe, as a player gets it, reads back to the same samples through the programs'
// own sound input: pulsein measures the same pulses as from the file.
TEST(Pipes, StreamedWavReadsLikeTheFile) {
  TempDir dir;
  WriteFileBytes(dir.File("in.rlm"), RlmImageBuilder().Pause(10).str());
  ASSERT_EQ(RunProgram("rlmdeck", {"/wav", "in.rlm", "made.wav"}, "", dir.path(), {}, kTimeLimit).status, 0);
  const ProgramResult streamed = RunProgram("rlmdeck", {"/wav", "in.rlm", "-"}, "", dir.path(), {}, kTimeLimit);
  ASSERT_EQ(streamed.status, 0);
  WriteFileBytes(dir.File("streamed.wav"), streamed.output);
  const ProgramResult a = RunProgram("pulsein", {"made.wav", "a.tap"}, "", dir.path(), {}, kTimeLimit);
  const ProgramResult b = RunProgram("pulsein", {"-", "b.tap"}, streamed.output, dir.path(), {}, kTimeLimit);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(b.status, 0) << b.output;
  EXPECT_EQ(b.output, a.output);
  EXPECT_TRUE(ReadFileBytes(dir.File("b.tap")) == ReadFileBytes(dir.File("a.tap")));
}

TEST(Pipes, FifoInputIsReadToItsEnd) {
  TempDir dir;
  const std::string image = RlmImageBuilder().Pause(10).str();
  WriteFileBytes(dir.File("in.rlm"), image);
  ASSERT_EQ(RunProgram("rlmflat", {"in.rlm", "file.tap"}, "", dir.path(), {}, kTimeLimit).status, 0);
  ASSERT_EQ(mkfifo(dir.File("fifo.rlm").c_str(), 0600), 0);
  std::thread writer([&] { WriteFileBytes(dir.File("fifo.rlm"), image); });
  const ProgramResult r = RunProgram("rlmflat", {"fifo.rlm", "fifo.tap"}, "", dir.path(), {}, kTimeLimit);
  writer.join();
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(ReadFileBytes(dir.File("fifo.tap")) == ReadFileBytes(dir.File("file.tap")));
}

TEST(Pipes, StandardInputNeedsAnOutputName) {
  TempDir dir;
  const struct {
    std::string program;
    std::vector<std::string> args;
  } cases[] = {
      {"rlmdeck", {"/wav", "-"}}, {"rlmflat", {"-"}},  {"pulseout", {"-"}},
      {"pulsein", {"-"}},         {"rlmgrab", {"-"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const ProgramResult r = RunProgram(c.program, c.args, "bytes never read", dir.path(), {}, kTimeLimit);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("\n-- Error: Name the output file when the input is standard input\n"),
              std::string::npos)
        << r.output;
  }
  // A missing file is still reported as missing, without waiting for anything.
  const ProgramResult missing = RunProgram("rlmflat", {"nothere.rlm", "x.tap"}, "", dir.path(), {}, kTimeLimit);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("Input file not found!"), std::string::npos);
}

}  // namespace
