#include "shared/tap_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "shared/error.h"
#include "support/run_program.h"
#include "support/tap_builder.h"

namespace {

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
  return v;
}

// Writes `pulses` through the writer and returns the temporary name it used.
std::string WriteTap(const std::string& fout, const std::vector<uint8_t>& pulses,
                     const std::string& ext = "tmp", const std::string& finp = "in.rlm",
                     bool output_first = false) {
  TapWriter w;
  OpenTapTemp(w, fout, ext, finp);
  if (output_first) CreateTapOutput(w, fout);
  for (uint8_t b : pulses) PutTapByte(w, b);
  std::string used = w.ftmp;
  FinishTap(w, fout);
  EXPECT_EQ(w.wlen, static_cast<int32_t>(pulses.size()));
  return used;
}

}  // namespace

TEST(TapWriter, HeaderLengthAndPulsesAcrossBufferFills) {
  // Sizes around the 16384-byte spool buffer, with the output created at the start or the end.
  for (size_t n : {size_t{0}, size_t{1}, size_t{16383}, size_t{16384}, size_t{16385}, size_t{40000}}) {
    for (bool output_first : {false, true}) {
      TempDir dir;
      std::vector<uint8_t> pulses = Counting(n);
      std::string used = WriteTap(dir.File("out.tap"), pulses, "tmp", "in.rlm", output_first);
      EXPECT_EQ(used, dir.File("out.tmp"));
      EXPECT_EQ(ReadFileBytes(dir.File("out.tap")), TapFileBytes(pulses)) << n;
      EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"out.tap"}) << n;
    }
  }
}

TEST(TapWriter, TakenTemporaryNameIsNeverTouched) {
  TempDir dir;
  // A file already at the temporary name, and a link there pointing to another file.
  WriteFileBytes(dir.File("a.tmp"), "keep me");
  WriteFileBytes(dir.File("target"), "target");
  ASSERT_EQ(symlink(dir.File("target").c_str(), dir.File("b.TMP").c_str()), 0);
  std::vector<uint8_t> pulses = Counting(20000);

  std::string used = WriteTap(dir.File("a.tap"), pulses);
  EXPECT_NE(used, dir.File("a.tmp"));
  EXPECT_EQ(used.rfind(dir.File("a.tmp."), 0), 0u) << used;
  EXPECT_EQ(ReadFileBytes(dir.File("a.tap")), TapFileBytes(pulses));

  WriteTap(dir.File("b.tap"), pulses, "TMP");
  EXPECT_EQ(ReadFileBytes(dir.File("b.tap")), TapFileBytes(pulses));

  EXPECT_EQ(ReadFileBytes(dir.File("a.tmp")), "keep me");
  EXPECT_EQ(ReadFileBytes(dir.File("target")), "target");
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"a.tap", "a.tmp", "b.TMP", "b.tap", "target"}));
}

TEST(TapWriter, TemporaryNameEqualToOutputOrInputGetsUniqueName) {
  TempDir dir;
  std::vector<uint8_t> pulses = Counting(100);
  // The output itself ends in the temporary extension.
  std::string used = WriteTap(dir.File("x.tmp"), pulses);
  EXPECT_NE(used, dir.File("x.tmp"));
  EXPECT_EQ(ReadFileBytes(dir.File("x.tmp")), TapFileBytes(pulses));
  // The temporary name would be the input's (which need not exist for the rule to hold).
  used = WriteTap(dir.File("y.tap"), pulses, "TMP", dir.File("y.TMP"));
  EXPECT_NE(used, dir.File("y.TMP"));
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"x.tmp", "y.tap"}));
}

TEST(TapWriter, FailuresNameTheFileAndLeaveNoTemporaryFile) {
  TempDir dir;
  try {
    TapWriter w;
    OpenTapTemp(w, dir.File("missing/out.tap"), "tmp", "in.rlm");
    FAIL() << "temporary file created in a missing folder";
  } catch (const RunError& e) {
    EXPECT_EQ(e.text, "Could not create file " + dir.File("missing/out.tmp") + " !");
  }

  // The output name is a folder: the temporary file is written, the output cannot be created.
  std::filesystem::create_directory(dir.File("out.tap"));
  try {
    WriteTap(dir.File("out.tap"), Counting(30000));
    FAIL() << "output created over a folder";
  } catch (const RunError& e) {
    EXPECT_EQ(e.text, "Could not create file " + dir.File("out.tap") + " !");
  }
  EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"out.tap"});

  // An error while the pulses are being written (the run unwinding) deletes the temporary file.
  try {
    TapWriter w;
    OpenTapTemp(w, dir.File("z.tap"), "tmp", "in.rlm");
    PutTapByte(w, 1);
    Error("walk ended");
  } catch (const RunError&) {
  }
  EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"out.tap"});
}

TEST(TapWriter, OutputThatCannotTakeItsHeaderIsAnError) {
  // The output leads to a full device while the temporary file is beside the link. However
  // few pulses there are, even none, the header's failed write ends the run naming the output.
  for (size_t n : {size_t{0}, size_t{1}, size_t{4075}, size_t{4077}, size_t{16385}, size_t{40000}}) {
    TempDir dir;
    ASSERT_EQ(symlink("/dev/full", dir.File("full.tap").c_str()), 0);
    try {
      WriteTap(dir.File("full.tap"), Counting(n));
      ADD_FAILURE() << n << " pulses written to a full device";
    } catch (const RunError& e) {
      EXPECT_EQ(e.text, "Could not write file " + dir.File("full.tap") + " !") << n;
    }
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"full.tap"}) << n;
  }
}

TEST(TapReader, PulsesAreEverythingAfterTheHeader) {
  TempDir dir;
  std::string good = TapFileBytes({0x30, 0, 0xFF, 1});
  std::string lying = good;
  lying[12] = 1;     // version 1: a 0 byte still stands alone
  lying[16] = 0x55;  // wrong data length
  struct Case {
    std::string bytes;
    int result;
    std::vector<uint8_t> pulses;
  } cases[] = {
      {good, 0, {0x30, 0, 0xFF, 1}},
      {lying, 0, {0x30, 0, 0xFF, 1}},
      {TapFileBytes({}), 0, {}},
      {good.substr(0, 19), 3, {}},
      {"C64-TAPE-RAX" + good.substr(12), 3, {}},
      {"", 3, {}},
  };
  for (const Case& c : cases) {
    WriteFileBytes(dir.File("t.tap"), c.bytes);
    std::vector<uint8_t> pulses{9, 9};
    int result = LoadTAP(dir.File("t.tap"), pulses);
    EXPECT_EQ(result, c.result) << c.bytes.size();
    if (result == 0) {
      EXPECT_EQ(pulses, c.pulses);
    }
  }
  std::vector<uint8_t> none;
  EXPECT_EQ(LoadTAP(dir.File("none.tap"), none), 1);
  EXPECT_EQ(LoadTAP(dir.path(), none), 1);  // a folder
}
