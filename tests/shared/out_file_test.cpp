/*
 * Follows an OutFile from Create through Write to Close, and checks on disk what each ending
 * leaves behind. An output that is a regular file takes its name only at Close; until then an
 * older file there stays readable. What Create found under the name decides what Close may replace
 * and what a failed run keeps. Devices and descriptors are written directly instead.
 */
#include "shared/files/out_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "shared/run/error.h"
#include "support/run_program.h"

namespace {

// The names in a folder as a set, since the iterator gives them in no fixed order. Comparing the
// whole set also catches a leftover working file.
std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  // Drops the file type bits, so that the result compares with a plain chmod value.
  return st.st_mode & 07777;
}

}  // namespace

TEST(OutFile, OldOutputStaysWholeUntilCloseAndKeepsItsMode) {
  TempDir dir;
  const std::string out = dir.File("out.bin");
  WriteFileBytes(out, "old contents");
  ASSERT_EQ(chmod(out.c_str(), 0640), 0);
  OutFile f;
  f.Create(out);
  f.Write("new", 3);
  f.WriteAt(0, "N", 1);
  // Nothing shows under the name yet, neither the write nor the patch of its first byte.
  EXPECT_EQ(ReadFileBytes(out), "old contents");
  f.Close();
  EXPECT_EQ(ReadFileBytes(out), "New");
  EXPECT_EQ(ModeOf(out), 0640u);
  EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"out.bin"});

  // A new file gets the usual mode of new files.
  const mode_t mask = umask(022);
  OutFile g;
  g.Create(dir.File("fresh.bin"));
  g.Close();
  umask(mask);
  // 0666 with the mask 022 taken away is 0644. The mask belongs to the whole process, so it is put
  // back before this check.
  EXPECT_EQ(ModeOf(dir.File("fresh.bin")), 0644u);
}

TEST(OutFile, LinkAsOutputHasItsFileReplaced) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("sub"));
  WriteFileBytes(dir.File("sub/real.bin"), "old");
  // The targets are relative to the folder of the link, not to the working directory, and the
  // second one does not exist yet.
  ASSERT_EQ(symlink("sub/real.bin", dir.File("link.bin").c_str()), 0);
  ASSERT_EQ(symlink("sub/later.bin", dir.File("dangling.bin").c_str()), 0);
  for (const char* name : {"link.bin", "dangling.bin"}) {
    OutFile f;
    f.Create(dir.File(name));
    // The first four letters of each name, "link" and "dang", tell the two outputs apart.
    f.Write(name, 4);
    f.Close();
  }
  // The link itself must survive: the new file takes the place of its target.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.bin")));
  EXPECT_EQ(ReadFileBytes(dir.File("sub/real.bin")), "link");
  EXPECT_EQ(ReadFileBytes(dir.File("sub/later.bin")), "dang");
  EXPECT_EQ(Entries(dir.File("sub")), (std::set<std::string>{"later.bin", "real.bin"}));
}

TEST(OutFile, TwoWritersOfOneOutput) {
  const std::string a(100000, 'a'), b(50000, 'b');
  for (const bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "over an older file: the last one wins" : "a new file: the first one wins");
    TempDir dir;
    const std::string out = dir.File("out.bin");
    if (existed) WriteFileBytes(out, "old");
    OutFile fa, fb;
    fa.Create(out);
    // Both are open before either closes, so each has seen the name in the same state: taken or
    // free.
    fb.Create(out);
    fa.Write(a.data(), a.size());
    fb.Write(b.data(), b.size());
    fb.Close();
    EXPECT_EQ(ReadFileBytes(out), b);
    // With an older file present at Create, replacing was already settled and the later Close
    // wins. With a free name, Close finds a file it never saw and must throw rather than overwrite
    // it.
    if (existed) {
      fa.Close();
    } else {
      try {
        fa.Close();
        ADD_FAILURE() << "the file that appeared meanwhile was replaced";
      } catch (const RunError& e) {
        EXPECT_EQ(e.text, "Output file " + out + " exists: name the output or give /y to replace it");
      }
    }
    EXPECT_EQ(ReadFileBytes(out), existed ? a : b);
    // The losing writer leaves no working file behind either.
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"out.bin"});
  }
}

TEST(OutFile, AFailedRunReplacesNothingAWriteFailureKeepsNothing) {
  TempDir dir;
  // An error unwinding the run keeps the partial output where no file was, else the old file.
  WriteFileBytes(dir.File("a.bin"), "old");
  for (const char* name : {"a.bin", "new.bin"}) {
    try {
      OutFile f;
      f.Create(dir.File(name));
      f.Write("partial", 7);
      // Leaves the block without Close, so the destructor of `f` settles the output before the
      // handler runs.
      Error("input ended");
    } catch (const RunError&) {
    }
  }
  EXPECT_EQ(ReadFileBytes(dir.File("a.bin")), "old");
  EXPECT_EQ(ReadFileBytes(dir.File("new.bin")), "partial");

  // A failed write: a seek that the file cannot take stands for any write the kernel refuses.
  WriteFileBytes(dir.File("b.bin"), "old");
  try {
    OutFile f;
    f.Create(dir.File("b.bin"));
    f.Write("partial", 7);
    // The seek itself must throw; otherwise the next line fails the test.
    f.Seek(-5);
    FAIL() << "seek before the start accepted";
  } catch (const RunError& e) {
    EXPECT_EQ(e.text, "Could not write file " + dir.File("b.bin") + " !");
  }
  EXPECT_EQ(ReadFileBytes(dir.File("b.bin")), "old");
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"a.bin", "b.bin", "new.bin"}));
}

TEST(OutFile, OutputsThatAreNotFilesAreWrittenDirectly) {
  TempDir dir;
  OutFile f;
  f.Create("/dev/null");
  f.Write("x", 1);
  EXPECT_TRUE(f.CanSeek());
  f.Close();
  ASSERT_EQ(symlink("/dev/null", dir.File("null.bin").c_str()), 0);
  f.Create(dir.File("null.bin"));
  f.Write("x", 1);
  f.Close();
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("null.bin")));
  // A descriptor of the process (as /dev/stdout redirected to a file) is written where it
  // leads, not replaced.
  WriteFileBytes(dir.File("given.bin"), "old contents");
  const int fd = open(dir.File("given.bin").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  struct stat before {};
  ASSERT_EQ(fstat(fd, &before), 0);
  // Opens the descriptor by its name under /dev/fd, which leads to given.bin without naming it.
  f.Create("/dev/fd/" + std::to_string(fd));
  f.Write("new", 3);
  f.Close();
  close(fd);
  // The old text is cut, not just overwritten at its start, which would leave "new contents".
  EXPECT_EQ(ReadFileBytes(dir.File("given.bin")), "new");
  struct stat after {};
  ASSERT_EQ(stat(dir.File("given.bin").c_str(), &after), 0);
  // The same inode shows that the file was written in place; a replacement would have another.
  EXPECT_EQ(after.st_ino, before.st_ino) << "replaced, not written";
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"given.bin", "null.bin"}));
}
