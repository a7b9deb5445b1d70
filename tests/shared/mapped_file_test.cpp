/*
 * Maps files through one MappedFile object and checks that only a non-empty regular file is taken,
 * and only when it starts with the bytes asked for. A refused Map leaves data() null even if the
 * same object held a mapping before. The last test cuts a file while it is mapped.
 */
#include "shared/mapped_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "support/run_program.h"

TEST(MappedFile, MapsRegularFilesOnly) {
  TempDir dir;
  WriteFileBytes(dir.File("a.bin"), "abc");
  MappedFile m;
  ASSERT_TRUE(m.Map(dir.File("a.bin")));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data()), m.size()), "abc");
  WriteFileBytes(dir.File("empty"), "");
  EXPECT_FALSE(m.Map(dir.File("empty")));
  EXPECT_FALSE(m.Map(dir.path()));
  EXPECT_FALSE(m.Map(dir.File("missing")));
  EXPECT_EQ(m.data(), nullptr);
}

TEST(MappedFile, MapsOnlyAFileThatStartsWithTheGivenBytes) {
  TempDir dir;
  WriteFileBytes(dir.File("a.tap"), std::string("C64-TAPE-RAW\0\0\0\0", 16));
  MappedFile m;
  EXPECT_TRUE(m.Map(dir.File("a.tap"), "C64-TAPE-RAW"));
  EXPECT_EQ(m.size(), 16u);
  EXPECT_FALSE(m.Map(dir.File("a.tap"), "C64-TAPE-RAX"));
  EXPECT_EQ(m.data(), nullptr);
  WriteFileBytes(dir.File("short"), "C64");
  EXPECT_FALSE(m.Map(dir.File("short"), "C64-TAPE-RAW"));  // shorter than the bytes looked for
  EXPECT_EQ(m.data(), nullptr);
}

// Reading a mapped page beyond the file's new end raises SIGBUS. Codes 2 and 3 mark a failed setup
// and 0 a read that went through, so 1 shows the signal became an orderly exit.
TEST(MappedFileDeathTest, InputShortenedWhileMappedEndsWithAnError) {
  TempDir dir;
  const std::string path = dir.File("big.bin");
  WriteFileBytes(path, std::string(1 << 20, 'x'));
  EXPECT_EXIT(
      {
        MappedFile m;
        if (!m.Map(path)) _exit(2);
        if (truncate(path.c_str(), 0) != 0) _exit(3);
        volatile uint8_t last = m.data()[m.size() - 1];
        (void)last;
        _exit(0);
      },
      testing::ExitedWithCode(1), "");
}
