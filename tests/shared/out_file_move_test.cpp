// An OutFile moved (constructed or assigned from another) is the same output as before the
// move: every part of its state goes with it, and the object left behind owns nothing.
#include "shared/files/out_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "shared/run/error.h"
#include "support/run_program.h"

namespace {

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

// `f` moved once by construction and once by assignment into a closed OutFile; the objects
// left behind are destroyed on the way, which must touch nothing.
OutFile MovedTwice(OutFile f) {
  OutFile g(std::move(f));
  OutFile h;
  h = std::move(g);
  return h;
}

// Standard output on `path` while it lives, then back where it was.
class StdoutOn {
 public:
  explicit StdoutOn(const char* path) : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int fd = open(path, O_WRONLY);
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  ~StdoutOn() {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  StdoutOn(const StdoutOn&) = delete;
  StdoutOn& operator=(const StdoutOn&) = delete;

 private:
  int saved_;
};

}  // namespace

TEST(OutFileMove, TheMovedFileIsTheSameOutput) {
  TempDir dir;
  WriteFileBytes(dir.File("old.bin"), "old");
  // Closed as it should be: put in place under its name, over the old file or under a free name.
  for (const char* name : {"old.bin", "new.bin"}) {
    OutFile f;
    f.Create(dir.File(name));
    f.Write("new", 3);
    OutFile moved = MovedTwice(std::move(f));
    EXPECT_TRUE(moved.IsOpen());
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(moved.name(), dir.File(name));
    EXPECT_TRUE(moved.CanSeek());
    moved.Write("er", 2);
    moved.Close();
    EXPECT_EQ(ReadFileBytes(dir.File(name)), "newer") << name;
  }
  // Closed for a failed run: the file that existed at Create stays, a free name gets the file.
  WriteFileBytes(dir.File("kept.bin"), "old");
  for (const char* name : {"kept.bin", "partial.bin"}) {
    OutFile f;
    f.Create(dir.File(name));
    f.Write("partial", 7);
    MovedTwice(std::move(f)).CloseFailedRun();
  }
  EXPECT_EQ(ReadFileBytes(dir.File("kept.bin")), "old");
  EXPECT_EQ(ReadFileBytes(dir.File("partial.bin")), "partial");
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"kept.bin", "new.bin", "old.bin", "partial.bin"}));
}

TEST(OutFileMove, AssignedOverAnOpenFileThatOneIsClosedFirst) {
  TempDir dir;
  OutFile first, second;
  first.Create(dir.File("first.bin"));
  first.Write("1", 1);
  second.Create(dir.File("second.bin"));
  second.Write("2", 1);
  first = std::move(second);  // first.bin is put in place as on Close
  EXPECT_EQ(ReadFileBytes(dir.File("first.bin")), "1");
  EXPECT_EQ(first.name(), dir.File("second.bin"));
  first.Close();
  EXPECT_EQ(ReadFileBytes(dir.File("second.bin")), "2");
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"first.bin", "second.bin"}));
}

TEST(OutFileMove, StandardOutputStaysAStream) {
  // Standard output on a device that takes seeks is still no file written from its start: the
  // moved output must not seek either, and is written where it is.
  bool seeks_before = true, seeks_after = true, open_after = true;
  std::string error;
  try {
    const StdoutOn null("/dev/null");
    OutFile f;
    f.Create("-");
    seeks_before = f.CanSeek();
    OutFile moved = MovedTwice(std::move(f));
    seeks_after = moved.CanSeek();
    moved.Write("x", 1);
    moved.Close();
    open_after = moved.IsOpen();
  } catch (const RunError& e) {
    error = e.text;
  }
  EXPECT_EQ(error, "");
  EXPECT_FALSE(seeks_before);
  EXPECT_FALSE(seeks_after);
  EXPECT_FALSE(open_after);
}
