/*
 * Checks what loading a VOC file yields: a result code, the first sound block's rate, the sound
 * blocks' samples joined into one run, a silence mark and the printed text. Test bytes are built
 * in memory, written to a temporary folder and loaded while stdout is captured, so state and
 * messages can be compared together. The last test sends the same bytes through a FIFO and takes
 * the plain file's outcome as its expectation. In these tests 0 means loaded, 1 that the path
 * could not be opened and 3 that the content gave nothing to load.
 */
#include "shared/formats/voc_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "support/run_program.h"
#include "support/voc_builder.h"

namespace {

// One load's outcome: the returned code, the state the loader filled and the text it printed
// meanwhile.
struct Loaded {
  int result;
  VocState st;
  std::string out;
  // Copies the first `rawlen` bytes of `raw`, which may be larger than what was loaded. `rawlen`
  // must not exceed `raw.size()`, or the end iterator lies outside the buffer.
  std::vector<uint8_t> samples() const {
    return std::vector<uint8_t>(st.raw.begin(), st.raw.begin() + st.rawlen);
  }
};

// Loads `bytes` by way of a real file. The stdout capture spans just the LoadVOC call and has to
// be closed before another one starts.
Loaded Load(const std::string& bytes) {
  TempDir dir;
  std::string path = dir.File("in.voc");
  WriteFileBytes(path, bytes);
  Loaded l;
  testing::internal::CaptureStdout();
  l.result = LoadVOC(path, l.st);
  l.out = testing::internal::GetCapturedStdout();
  return l;
}

// The two sets differ in length and values, so a lost, repeated or swapped block shows in the
// joined result.
const std::vector<uint8_t> kA = {1, 2, 3};
const std::vector<uint8_t> kB = {200, 201};

}  // namespace

TEST(LoadVOC, PrintsRateSizesAndJoinsSoundBlocks) {
  std::string file = VocBuilder().Sound1(0xA5, kA).Sound1(0x00, kB).Terminator().Bytes();
  Loaded l = Load(file);
  ASSERT_EQ(l.result, 0);
  // 0xA5 is 165, and 256 - 165 = 91, giving 10989 Hz after integer division; the second block's
  // 0x00 would have given 3906.
  EXPECT_EQ(l.st.rate, 1000000 / 91);  // the second block's rate is discarded
  EXPECT_EQ(l.samples(), (std::vector<uint8_t>{1, 2, 3, 200, 201}));
  EXPECT_EQ(l.out, "\nSampling Rate: 10989 Hz\nLoading File (" + std::to_string(file.size()) +
                       " bytes) ...\nActual RAW size of file in memory: 5 bytes\n");
}

// The type of the first sound block decides: a type 2 block carries no rate, so the rate stays 0
// even when a type 1 block follows. A type 9 block gives its stored rate (44 AC 00 00 is 44100)
// even if the file stops before its samples.
TEST(LoadVOC, RateOfTheFirstSoundBlock) {
  struct Case {
    const char* name;
    std::string file;
    int32_t rate;
  } cases[] = {
      {"tc 0", VocBuilder().Sound1(0x00, kA).Terminator().Bytes(), 3906},
      {"tc FF", VocBuilder().Sound1(0xFF, kA).Terminator().Bytes(), 1000000},
      {"type 9", VocBuilder().Block(9, std::string("\x44\xAC\0\0\x10\x02\x04\0\x55\x55\x55\x55", 12) +
                                          "\x01\x02\x03").Terminator().Bytes(), 44100},
      {"continuation first", VocBuilder().Sound2(kA).Sound1(0xA5, kB).Terminator().Bytes(), 0},
      {"type 9 cut inside its format fields", VocBuilder().Raw(std::string("\x09\x20\0\0\x44\xAC\0\0\x08", 9)).Bytes(),
       44100},
      {"extended block ignored", VocBuilder().Block(8, std::string("\x00\xD3\x00\x00", 4)).Sound9(22050, kA).Bytes(),
       22050},
  };
  for (const auto& c : cases) {
    Loaded l = Load(c.file);
    ASSERT_EQ(l.result, 0) << c.name;
    EXPECT_EQ(l.st.rate, c.rate) << c.name;
  }
}

TEST(LoadVOC, StepsOverOtherBlocksAndKeepsGoingPastSilenceAndEmptySound) {
  std::string file = VocBuilder()
                         .Block(5, "hello")
                         .Block(4, std::string("\x01\x00", 2))
                         .Sound9(44100, kA)
                         .Block(6, "\xFF\xFF")
                         .Block(4, "")  // length 0 steps over nothing
                         .Silence(1000, 0xA5)
                         .Sound1(0xA5, {})  // empty: loading goes on
                         .Block(7, "")
                         .Block(0x42, "junk")
                         .Sound2(kB)
                         .Terminator()
                         .Sound2({9, 9, 9})  // after the terminator: never read
                         .Bytes();
  Loaded l = Load(file);
  ASSERT_EQ(l.result, 0);
  // The silence block stands for 1000 samples, yet it leaves just this mark and the warning; none
  // of them reach the sample data.
  EXPECT_EQ(l.st.silence, 1);
  EXPECT_EQ(l.samples(), (std::vector<uint8_t>{1, 2, 3, 200, 201}));
  EXPECT_NE(l.out.find("\nLoading File ("), std::string::npos);
  // The text is matched from after the file size onwards, which also fixes the order: the warning
  // comes between the loading line and the size in memory.
  EXPECT_NE(l.out.find(" bytes) ...\n-- Warning: Silence blocks in file (Pauses will be wrong) !\n"
                       "Actual RAW size of file in memory: 5 bytes\n"),
            std::string::npos);
}

// A declared length is a limit, not a promise: a block declaring 1000 bytes with two present gives
// those two. A block too short for its own fields adds nothing and loading goes on behind it. A
// terminator with at least two length bytes counts as an empty recording, while a lone terminator
// byte needs sound before it.
TEST(LoadVOC, EndsOfFile) {
  struct Case {
    const char* name;
    std::string file;
    int result;
    std::vector<uint8_t> samples;
  } cases[] = {
      {"terminator first, with length", VocBuilder().Terminator().Bytes(), 0, {}},
      {"terminator with two length bytes", VocBuilder().Raw(std::string(3, '\0')).Bytes(), 0, {}},
      {"lone terminator byte only", VocBuilder().Raw(std::string(1, '\0')).Bytes(), 3, {}},
      {"lone terminator after sound", VocBuilder().Sound1(0xA5, kA).Raw(std::string(1, '\0')).Bytes(),
       0, kA},
      {"no terminator", VocBuilder().Sound1(0xA5, kA).Sound2(kB).Bytes(), 0, {1, 2, 3, 200, 201}},
      {"ends inside samples", VocBuilder().Sound1(0xA5, kA).Block(2, "\x07\x08", 1000).Bytes(), 0,
       {1, 2, 3, 7, 8}},
      {"first block runs past the end", VocBuilder().Block(1, std::string("\xA5\x00\x05", 3), 0xFFFFFF).Bytes(), 0,
       {5}},
      {"skipped block runs past the end", VocBuilder().Sound1(0xA5, kA).Block(5, "te", 0xFFFFFF).Bytes(), 0,
       kA},
      {"type 1 shorter than its fields", VocBuilder().Block(1, "\xA5", 1).Sound2(kB).Bytes(), 0, kB},
      {"type 9 shorter than its fields", VocBuilder().Block(9, "\x44\xAC", 2).Sound2(kB).Bytes(), 0,
       kB},
      {"fixed fields cut off", VocBuilder().Raw("\x09\x20\x00\x00\x44").Bytes(), 3, {}},
      {"only skipped blocks", VocBuilder().Block(5, "text").Bytes(), 3, {}},
      {"header only", VocBuilder().Bytes(), 3, {}},
      {"wrong text", "Creative Voice Filf\x1A\x1A\0\x0A\x01\x29\x11\x00\x00\x00\x00", 3, {}},
      {"too short", "Creative", 3, {}},
      {"empty", "", 3, {}},
  };
  for (const auto& c : cases) {
    Loaded l = Load(c.file);
    EXPECT_EQ(l.result, c.result) << c.name;
    // After a failure the samples are left unchecked; just the code matters.
    if (c.result == 0) {
      EXPECT_EQ(l.samples(), c.samples) << c.name;
      EXPECT_LE(static_cast<size_t>(l.st.rawlen), l.st.raw.size()) << c.name;
    }
  }
  VocState st;
  EXPECT_EQ(LoadVOC("/nonexistent/dir/x.voc", st), 1);
  TempDir dir;
  EXPECT_EQ(LoadVOC(dir.path(), st), 1);  // a folder cannot be opened as a sampling
}

// A VOC file on a stream is walked as it arrives, keeping only its samples: it must give what the
// same file gives, lines and warnings included, whatever its blocks and wherever it ends.
TEST(LoadVOC, StreamGivesWhatTheFileGives) {
  std::vector<uint8_t> big(200000);  // more than one read of the stream's read-ahead
  // Multiplying by 13 alone would repeat every 256 bytes. The slow term breaks that: byte 0 is 0
  // but byte 1024 is 1, so a stretch dropped or read twice changes the data.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 13 + i / 977);
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"blocks of every kind", VocBuilder().Block(5, "hello").Sound9(22050, big).Silence(100, 0xA5)
                                   .Block(4, "\x01\x00").Sound2(kA).Block(1, "\xA5", 1).Sound2(big)
                                   .Terminator().Sound2(kB).Bytes()},
      {"many small blocks", [] {
         VocBuilder b;
         b.Sound1(0xA5, kA);
         // Each pass adds one sample and one block to step over, so headers far outnumber samples;
         // 3003 samples must remain, counting the three of kA.
         for (int i = 0; i < 3000; ++i) b.Sound2({static_cast<uint8_t>(i)}).Block(4, "\x01\x00");
         return b.Bytes();
       }()},
      {"ends inside a large block", VocBuilder().Sound9(22050, big).Block(2, "\x07\x08", 300000).Bytes()},
      {"skipped block runs past the end", VocBuilder().Sound1(0xA5, big).Block(5, "te", 0xFFFFFF).Bytes()},
      {"lone terminator byte", VocBuilder().Sound1(0xA5, kA).Raw(std::string(1, '\0')).Bytes()},
      {"header cut after the type", VocBuilder().Sound1(0xA5, kA).Raw("\x02\x10").Bytes()},
      {"terminator first", VocBuilder().Terminator().Bytes()},
      {"only skipped blocks", VocBuilder().Block(5, "text").Bytes()},
  };
  // The texts name the input: compared with the name left out.
  auto unnamed = [](std::string text, const std::string& name) {
    // Searches from the start after each replacement, so it ends only if `name` is not empty and
    // does not occur in "<input>".
    for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), "<input>");
    return text;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("in.voc"), fifo = dir.File("fifo");
    WriteFileBytes(path, c.file);
    Loaded file, stream;
    testing::internal::CaptureStdout();
    file.result = LoadVOC(path, file.st);
    file.out = testing::internal::GetCapturedStdout();
    // The FIFO must exist before the writer starts, or the write could create an ordinary file
    // under that name.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader opens it, and a large write waits for the
    // reader to drain the pipe, so the writer needs its own thread.
    std::thread writer([&] { WriteFileBytes(fifo, c.file); });
    InputBytes in;
    ASSERT_EQ(in.Open(fifo), kInputLoaded);
    testing::internal::CaptureStdout();
    stream.result = LoadVocInput(in, fifo, stream.st);
    stream.out = testing::internal::GetCapturedStdout();
    // The writer uses `fifo` and `c` by reference, and destroying a thread that was not joined
    // ends the program, so it has to finish within this pass.
    writer.join();
    EXPECT_EQ(stream.result, file.result);
    EXPECT_EQ(unnamed(stream.out, fifo), unnamed(file.out, path));
    // For input that fails to load, the code and the text are the whole comparison.
    if (file.result != 0) continue;
    EXPECT_TRUE(stream.samples() == file.samples());
    EXPECT_EQ(stream.st.rate, file.st.rate);
    EXPECT_EQ(stream.st.silence, file.st.silence);
  }
}
