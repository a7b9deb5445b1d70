// Inputs beyond 2 GiB and inputs cut short, as processes: a large image is converted with its
// true length, a large file of the wrong kind is refused after its first bytes, a limit that
// remains is named in plain words, and a broken sound file gives a warning and status 2 with
// its output written. Large files are sparse (they take no disk space) and skip where the
// file system cannot make them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>


#include "shared/run/console_text.h"
#include "support/c64_tape_encoder.h"
#include "support/rlm_image_builder.h"
#include "support/run_program.h"
#include "support/sndfile_writer.h"
#include "support/voc_builder.h"

#ifdef RLM_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace {

constexpr unsigned kTimeLimit = 60;
const std::vector<std::string> kEnv = {"BLASTER=A220 I5 D1", "RLMAUDIO=null"};

// Makes `path` a sparse file of `size` bytes whose first bytes are `head` and last bytes `tail`.
// False when the file system stores its holes (then the test cannot stay cheap).
bool SparseFile(const std::string& path, uint64_t size, const std::string& head,
                const std::string& tail = "") {
  WriteFileBytes(path, head);
  if (truncate(path.c_str(), static_cast<off_t>(size)) != 0) return false;
  if (!tail.empty()) {
    FILE* fh = std::fopen(path.c_str(), "r+b");
    if (!fh) return false;
    const bool ok = fseeko(fh, static_cast<off_t>(size - tail.size()), SEEK_SET) == 0 &&
                    std::fwrite(tail.data(), 1, tail.size(), fh) == tail.size();
    if (std::fclose(fh) != 0 || !ok) return false;
  }
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) == size &&
         static_cast<uint64_t>(st.st_blocks) * 512 < (uint64_t{64} << 20);
}

std::set<std::string> Listing(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.insert(e.path().filename().string());
  return names;
}

// The first `n` bytes of a file, to see that an input too large to hash is left as it was.
std::string Head(const std::string& path, size_t n = 4096) {
  std::string all(n, '\0');
  FILE* fh = std::fopen(path.c_str(), "rb");
  if (!fh) return "";
  all.resize(std::fread(all.data(), 1, n, fh));
  std::fclose(fh);
  return all;
}

// Runs with an address-space limit far below the input's size where the build allows it: a
// program that read or mapped the whole input first would then fail with a different message.
// The sanitizer builds reserve huge address ranges and run without the limit.
ProgramResult RunSmall(const std::string& program, const std::vector<std::string>& args,
                       const std::string& cwd) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr bool kLimit = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  constexpr bool kLimit = false;
#else
  constexpr bool kLimit = true;
#endif
#else
  constexpr bool kLimit = true;
#endif
  rlimit old {};
  getrlimit(RLIMIT_AS, &old);
  if (kLimit) {
    rlimit small = old;
    small.rlim_cur = std::min<rlim_t>(old.rlim_max, rlim_t{1} << 30);
    setrlimit(RLIMIT_AS, &small);
  }
  ProgramResult r = RunProgram(program, args, "", cwd, kEnv, kTimeLimit);
  if (kLimit) setrlimit(RLIMIT_AS, &old);
  return r;
}

}  // namespace

// An image whose blocks lie beyond 2 GiB: one unknown block stepped over by its 4-byte length,
// then a pause, the image's last bytes. Both are walked, and the pause becomes pulses.
TEST(BigInput, ImageOverTwoGibIsConvertedWhole) {
  TempDir dir;
  const uint64_t area = (uint64_t{1} << 31) + 1;  // bytes after the 10-byte header
  const std::string header = RlmImageBuilder().str();
  ASSERT_EQ(header.size(), 10u);
  const std::string unknown = Le1(0x7F) + Le4(static_cast<uint32_t>(area - 1 - 4 - 3));
  const std::string pause = Le1(0x20) + Le2(1000);
  if (!SparseFile(dir.File("big.rlm"), 10 + area, header + unknown, pause))
    GTEST_SKIP() << "no sparse files here";
  ProgramResult r = RunProgram("rlmflat", {"big.rlm"}, "", dir.path(), kEnv, kTimeLimit);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\nLoading File (2147483649 bytes) ...\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\n-- Warning: Some blocks were not recognised!\n"), std::string::npos);
  EXPECT_NE(r.output.find("\nConverted 1 out of 2 blocks\n"), std::string::npos) << r.output;
  const std::string tap = ReadFileBytes(dir.File("big.tap"));
  ASSERT_GT(tap.size(), 20u) << "the pause at the image's end gives pulses";
  EXPECT_EQ(tap.substr(0, 12), "C64-TAPE-RAW");
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"big.rlm", "big.tap"}));
}

// A pulse stream or sampling that the programs cannot count in 32 bits is refused in plain
// words, not as a lack of memory. The TAP file is refused by its length alone (under an
// address-space limit, so not even mapped); the VOC file by its sound blocks, each 16 MiB of
// samples.
TEST(BigInput, InputsOverTheCountingLimitAreNamedTooLong) {
  std::string voc = "Creative Voice File\x1A" + Le2(26) + Le2(0x010A) + Le2(0x1129);
  constexpr uint32_t kBlock = 0xFFFF00;  // samples per block, the fixed fields fit too
  const int blocks = static_cast<int>((uint64_t{1} << 31) / kBlock) + 1;
  struct Case {
    std::string program, input, unit;
    bool small;
  } cases[] = {
      {"rlmgrab", "big.tap", "pulse bytes", true},
      {"pulsein", "big.voc", "samples", false},
      {"rlmgrab", "big.voc", "samples", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.File(c.input);
    if (c.input == "big.tap") {
      if (!SparseFile(path, 20 + (uint64_t{1} << 31), "C64-TAPE-RAW" + std::string(8, '\0')))
        GTEST_SKIP() << "no sparse files here";
    } else {
      // Block headers every 16 MiB in a sparse file: a type 9 block, then continuations.
      const uint64_t size = voc.size() + 16 + uint64_t{blocks} * (4 + kBlock);
      if (!SparseFile(path, size, "")) GTEST_SKIP() << "no sparse files here";
      FILE* fh = std::fopen(path.c_str(), "r+b");
      ASSERT_NE(fh, nullptr);
      std::string first = voc + Le1(9) + Le3(kBlock + 12) + Le4(44100) + Le1(8) + Le1(1) + Le2(0) + Le4(0);
      std::fwrite(first.data(), 1, first.size(), fh);
      for (int b = 1; b < blocks; ++b) {
        const std::string head = Le1(2) + Le3(kBlock);
        fseeko(fh, static_cast<off_t>(first.size() + kBlock + uint64_t(b - 1) * (4 + kBlock)), SEEK_SET);
        std::fwrite(head.data(), 1, head.size(), fh);
      }
      ASSERT_EQ(std::fclose(fh), 0);
    }
    ProgramResult r = c.small ? RunSmall(c.program, {c.input}, dir.path())
                              : RunProgram(c.program, {c.input}, "", dir.path(), kEnv, kTimeLimit);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1) << c.program << " " << c.input << "\n" << r.output;
    EXPECT_NE(r.output.find("\n-- Error: " + c.input + " is too long: more than 2147483647 " +
                            c.unit + "\n"),
              std::string::npos)
        << c.program << " " << c.input << "\n" << r.output;
    EXPECT_EQ(Listing(dir), (std::set<std::string>{c.input})) << c.program << " " << c.input;
  }
}

// 4 GiB of zeros under each input kind: refused by its header with the usual wrong-format
// message, no output made, the input untouched.
TEST(BigInput, FourGibOfZerosIsRefusedByItsHeader) {
  struct Case {
    std::string program, input, error;
  } cases[] = {
      {"rlmflat", "z.rlm", "Input file corrupt or in a wrong format!"},
      {"rlmdeck", "z.rlm", "File is not in Rilmar format!"},
      {"pulseout", "z.tap", "File is not in C64 TAP format!"},
      {"rlmgrab", "z.tap", "Input file corrupt or in a wrong format!"},
      {"rlmgrab", "z.voc", "Input file corrupt or in a wrong format!"},
      {"pulsein", "z.voc", "Input file corrupt or in a wrong format!"},
      {"pulsein", "z.wav", "Input file corrupt or in a wrong format!"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (!SparseFile(dir.File(c.input), uint64_t{1} << 32, "")) GTEST_SKIP() << "no sparse files here";
    ProgramResult r = RunSmall(c.program, {c.input}, dir.path());
    EXPECT_FALSE(r.timed_out) << c.program << " " << c.input;
    EXPECT_EQ(r.status, 1) << c.program << " " << c.input << "\n" << r.output;
    EXPECT_NE(r.output.find("\n-- Error: " + c.error + "\n"), std::string::npos)
        << c.program << " " << c.input << "\n" << r.output;
    EXPECT_EQ(Listing(dir), (std::set<std::string>{c.input})) << c.program << " " << c.input;
    EXPECT_EQ(Head(dir.File(c.input)), std::string(4096, '\0'));
  }
}

// A sampling of a quarter of a million one-sample blocks, with marker blocks in between, is
// read in one piece and gives the TAP file of the same samples in one block.
TEST(BigInput, VocOfManyTinyBlocksEqualsOneBlock) {
  TempDir dir;
  C64Tape copy, tape;
  copy.Gap(100000).RomCopy(RomDataBytes(true, {1, 2, 3}), 100, 20).Gap(400000);
  for (int i = 0; i < 40; ++i) tape.Append(copy);
  const std::vector<uint8_t> samples = tape.ToSamples(22050);
  ASSERT_GT(samples.size(), 250000u);
  VocBuilder tiny;
  tiny.Sound9(22050, {samples[0]});
  for (size_t i = 1; i < samples.size(); ++i) {
    tiny.Sound2({samples[i]});
    if (i % 1000 == 0) tiny.Block(4, "\x01\x00");
  }
  WriteFileBytes(dir.File("tiny.voc"), tiny.Terminator().Bytes());
  WriteFileBytes(dir.File("one.voc"), VocBuilder().Sound9(22050, samples).Terminator().Bytes());
  for (const std::string program : {"pulsein", "rlmgrab"}) {
    const std::string ext = program == "pulsein" ? ".tap" : ".rlm";
    ProgramResult a = RunProgram(program, {"tiny.voc", "tiny" + ext}, "", dir.path(), kEnv, kTimeLimit);
    ProgramResult b = RunProgram(program, {"one.voc", "one" + ext}, "", dir.path(), kEnv, kTimeLimit);
    EXPECT_EQ(a.status, 0) << a.output;
    EXPECT_EQ(b.status, 0) << b.output;
    EXPECT_NE(a.output.find(Format("Actual RAW size of file in memory: %d bytes",
                                   static_cast<int>(samples.size()))), std::string::npos) << a.output;
    EXPECT_EQ(ReadFileBytes(dir.File("tiny" + ext)), ReadFileBytes(dir.File("one" + ext))) << program;
  }
}

#ifdef RLM_HAVE_SNDFILE
// A FLAC file cut short: the programs use the samples before the cut, say where it breaks,
// write their output and end with status 2; the input stays as it was.
TEST(BigInput, TruncatedFlacIsUsedUpToTheCutAndMarkedIncomplete) {
  TempDir dir;
  // A ROM block, then waves of many lengths (which keep the file's bytes close to in step with
  // its samples), cut in the middle of those.
  C64Tape tape;
  tape.Gap(100000).RomCopy(RomDataBytes(true, {1, 2, 3}), 100, 20).Gap(400000);
  for (int i = 0; i < 20000; ++i) tape.Wave(1000 + (i * 7919) % 3000);
  std::vector<int32_t> frames;
  for (uint8_t v : tape.ToSamples(44100)) frames.push_back((v - 128) * (1 << 24));
  const std::string path = dir.File("cut.flac");
  ASSERT_TRUE(WriteSndfile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, frames));
  const std::string whole = ReadFileBytes(path);
  WriteFileBytes(path, whole.substr(0, whole.size() * 3 / 4));
  const std::string input = ReadFileBytes(path);
  struct Case {
    std::string program, output;
  } cases[] = {{"pulsein", "cut.TAP"}, {"rlmgrab", "cut.rlm"}};
  for (const Case& c : cases) {
    ProgramResult r = RunProgram(c.program, {"cut.flac", c.output}, "", dir.path(), kEnv, kTimeLimit);
    EXPECT_EQ(r.status, 2) << c.program << "\n" << r.output;
    const size_t at = r.output.find("\n-- Warning: cut.flac is damaged after sample ");
    ASSERT_NE(at, std::string::npos) << c.program << "\n" << r.output;
    EXPECT_NE(r.output.find("; the rest is left out\n", at), std::string::npos);
    EXPECT_EQ(r.output.find("-- Error"), std::string::npos) << r.output;
    EXPECT_TRUE(FileExists(dir.File(c.output))) << c.program;
    EXPECT_EQ(ReadFileBytes(path), input);
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"cut.flac", c.output})) << c.program;
    std::filesystem::remove(dir.File(c.output));
  }
  // The pulses before the cut are kept: more than the block and half of the waves after it.
  RunProgram("pulsein", {"cut.flac", "p.tap"}, "", dir.path(), kEnv, kTimeLimit);
  EXPECT_GT(ReadFileBytes(dir.File("p.tap")).size(), 20u + 10000u);
}
#endif
