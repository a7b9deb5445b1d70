// The input layer: a regular file mapped (or read when asked), a pipe read to its end with the
// header bytes it gave first kept, names that are no input, and a mapped file cut while in use.
#include "shared/files/input_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "support/run_program.h"

namespace {

std::string Text(ByteSpan b) { return std::string(reinterpret_cast<const char*>(b.data), b.length); }

TEST(InputBytes, RegularFileIsMappedOrReadWhole) {
  TempDir dir;
  WriteFileBytes(dir.File("a.bin"), "abcdef");
  for (const bool map : {true, false}) {
    InputBytes in;
    ASSERT_EQ(in.Open(dir.File("a.bin")), kInputLoaded);
    EXPECT_TRUE(in.regular());
    EXPECT_EQ(Text(in.Head(3)), "abc");
    ASSERT_EQ(in.Load(map), kInputLoaded);
    EXPECT_EQ(in.mapped(), map);
    EXPECT_EQ(Text(in.bytes()), "abcdef");
    EXPECT_EQ(in.size_hint(), 6);
  }
  // An empty file cannot be mapped: it is read, as nothing.
  WriteFileBytes(dir.File("empty"), "");
  InputBytes empty;
  ASSERT_EQ(LoadInput(empty, dir.File("empty")), kInputLoaded);
  EXPECT_EQ(empty.bytes().length, 0u);
}

TEST(InputBytes, NamesThatAreNoInputAndWrongFirstBytes) {
  TempDir dir;
  InputBytes in;
  EXPECT_EQ(in.Open(dir.File("missing")), kInputNotFound);
  EXPECT_EQ(in.Open(dir.path()), kInputNotFound);  // a folder
  WriteFileBytes(dir.File("a.tap"), std::string("C64-TAPE-RAW\0\0\0\0", 16));
  EXPECT_EQ(LoadInput(in, dir.File("a.tap"), "C64-TAPE-RAW"), kInputLoaded);
  EXPECT_EQ(in.bytes().length, 16u);
  EXPECT_EQ(LoadInput(in, dir.File("a.tap"), "C64-TAPE-RAX"), kInputWrongKind);
  WriteFileBytes(dir.File("short"), "C64");
  EXPECT_EQ(LoadInput(in, dir.File("short"), "C64-TAPE-RAW"), kInputWrongKind);
}

TEST(InputBytes, PipeIsReadToItsEndAfterItsHead) {
  TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // More than one read's worth, so that the head and the rest come in separate reads.
  std::string data(3 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4099);
  std::thread writer([&] { WriteFileBytes(fifo, data); });
  InputBytes in;
  ASSERT_EQ(in.Open(fifo), kInputLoaded);
  EXPECT_FALSE(in.regular());
  EXPECT_EQ(Text(in.Head(5)), data.substr(0, 5));
  ASSERT_EQ(in.Load(), kInputLoaded);
  writer.join();
  EXPECT_FALSE(in.mapped());
  EXPECT_TRUE(Text(in.bytes()) == data);
  EXPECT_EQ(in.size_hint(), static_cast<int64_t>(data.size()));
  // The buffer can be taken over whole.
  const std::vector<uint8_t> taken = in.TakeBuffer();
  EXPECT_EQ(taken.size(), data.size());
  EXPECT_EQ(in.bytes().length, 0u);
}

TEST(InputBytesDeathTest, InputShortenedWhileMappedEndsWithAnError) {
  TempDir dir;
  const std::string path = dir.File("big.bin");
  WriteFileBytes(path, std::string(1 << 20, 'x'));
  EXPECT_EXIT(
      {
        InputBytes in;
        if (LoadInput(in, path) != kInputLoaded || !in.mapped()) _exit(2);
        if (truncate(path.c_str(), 0) != 0) _exit(3);
        volatile uint8_t last = in.bytes().data[in.bytes().length - 1];
        (void)last;
        _exit(0);
      },
      testing::ExitedWithCode(1), "");
}

}  // namespace
