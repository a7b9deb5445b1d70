/*
 * Writes TAP files through TapWriter and compares them byte for byte with images built by the test
 * support code, then reads such images back with LoadTAP. A writer is created on an output, fed
 * pulses singly or in runs, and finished; an optional counting pass in between finds the length
 * before any data is written. The failure cases also list the folder afterwards, so that a
 * leftover helper file or a lost older output is noticed.
 */
#include "shared/formats/tap_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "shared/run/error.h"
#include "support/run_program.h"
#include "support/tap_builder.h"

namespace {

// Returned as a set because directory iteration has no fixed order.
std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

// Neighbouring values differ and the pattern repeats only after 256 bytes, so a dropped, doubled
// or shifted byte shows up in a comparison.
std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
  return v;
}

// Puts `pulses` one by one (or in runs of up to `run` bytes) into a writer set up on `fout`.
void PutAll(TapWriter& w, const std::vector<uint8_t>& pulses, size_t run) {
  for (size_t i = 0; i < pulses.size();) {
    if (run <= 1) {
      PutTapByte(w, pulses[i++]);
      continue;
    }
    // The last run may be shorter: 16385 pulses in runs of 700 make 23 full runs and one of 285.
    const size_t n = std::min(run, pulses.size() - i);
    PutTapBytes(w, pulses.data() + i, n);
    i += n;
  }
}

void WriteTap(const std::string& fout, const std::vector<uint8_t>& pulses, size_t run = 1) {
  TapWriter w;
  CreateTapOutput(w, fout);
  PutAll(w, pulses, run);
  FinishTap(w);
  // wlen counts pulse bytes only, without the header.
  EXPECT_EQ(w.wlen, pulses.size());
}

// Everything written to a pipe by `write` (given the pipe's name as output), read by a thread.
std::string ThroughPipe(const std::function<void(const std::string&)>& write) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::string got;
  // The reader has to run before anything is written, since a pipe holds a limited amount and a
  // full one would block the writer for good.
  std::thread reader([&] {
    char buf[65536];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  });
  write("/dev/fd/" + std::to_string(fds[1]));
  // The reader sees the end of input only when no write end is open, so `write` must have closed
  // its own descriptor by now or the join below would hang. Joining also makes `got` complete
  // before it is returned.
  close(fds[1]);
  reader.join();
  close(fds[0]);
  return got;
}

}  // namespace

TEST(TapPulse, UnitsBecomeOneByteOrZeroBytesForEvery2550) {
  struct Case {
    int64_t units;
    uint8_t value;
    int64_t count;
  };
  // Up to 255 units the byte is the value itself. Above that it is 0, repeated units / 2550 times
  // but at least once: 5099 gives one 0 byte, 5100 gives two. A negative length keeps its low 8
  // bits, so -1 becomes 255.
  const Case cases[] = {{0, 0, 1},      {1, 1, 1},      {255, 255, 1},  {256, 0, 1},    {2549, 0, 1},
                        {2550, 0, 1},   {5099, 0, 1},   {5100, 0, 2},   {25500, 0, 10}, {-1, 255, 1}};
  for (const Case& c : cases) {
    const TapPulseBytes p = TapBytesOf(c.units);
    EXPECT_EQ(p.value, c.value) << c.units;
    EXPECT_EQ(p.count, c.count) << c.units;
  }
}

TEST(TapWriter, HeaderLengthAndPulsesAcrossBufferFills) {
  // Sizes around the 16384-byte buffer, byte by byte and in runs; nothing but the output remains.
  for (size_t n : {size_t{0}, size_t{1}, size_t{16383}, size_t{16384}, size_t{16385}, size_t{40000}}) {
    // A run of 20000 is larger than the whole buffer, and 700 does not divide its size, so runs
    // also straddle a fill.
    for (size_t run : {size_t{1}, size_t{700}, size_t{20000}}) {
      TempDir dir;
      std::vector<uint8_t> pulses = Counting(n);
      WriteTap(dir.File("out.tap"), pulses, run);
      EXPECT_EQ(ReadFileBytes(dir.File("out.tap")), TapFileBytes(pulses)) << n << " " << run;
      EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"out.tap"}) << n;
    }
  }
}

TEST(TapWriter, OutputThatCannotSeekGetsTheSameBytes) {
  for (size_t n : {size_t{0}, size_t{5}, size_t{40000}}) {
    const std::vector<uint8_t> pulses = Counting(n);
    // Held in memory and written whole at the end.
    EXPECT_EQ(ThroughPipe([&](const std::string& out) { WriteTap(out, pulses, 300); }),
              TapFileBytes(pulses)) << n;
    // Counted in a first pass, then written behind the counted length.
    EXPECT_EQ(ThroughPipe([&](const std::string& out) {
                TapWriter w;
                // False tells the caller that the output cannot seek, so the length cannot be
                // filled in later and a counting pass is useful.
                EXPECT_FALSE(CreateTapOutput(w, out));
                BeginTapCount(w);
                PutAll(w, pulses, 1);
                BeginTapData(w);
                // The second pass must put as many bytes as the first counted, but may split them
                // differently, here 9000 at a time instead of one by one.
                PutAll(w, pulses, 9000);
                FinishTap(w);
              }),
              TapFileBytes(pulses)) << n;
  }
}

TEST(TapWriter, LengthBeyondTheFieldIsAnErrorNotAWrongLength) {
  TempDir dir;
  WriteFileBytes(dir.File("old.tap"), "old");
  const std::vector<uint8_t> piece(size_t{1} << 24, 1);
  try {
    TapWriter w;
    CreateTapOutput(w, dir.File("old.tap"));
    BeginTapCount(w);  // counting only: 2^32 bytes cost no disk space
    // 256 pieces of 2^24 bytes make 2^32, and the single byte after them makes 2^32 + 1, which cut
    // to the 32-bit field would read as a plausible length of 1.
    for (int i = 0; i < 256; ++i) PutTapBytes(w, piece.data(), piece.size());
    PutTapByte(w, 1);
    BeginTapData(w);
    FAIL() << "2^32 pulse bytes accepted";
  } catch (const RunError& e) {
    EXPECT_EQ(e.text, "The .TAP file " + dir.File("old.tap") + " would grow beyond 4 GiB!");
  }
  // The refusal comes before the output is replaced, so the older file keeps its content.
  EXPECT_EQ(ReadFileBytes(dir.File("old.tap")), "old");
  EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"old.tap"});
}

TEST(TapWriter, FailuresNameTheOutput) {
  TempDir dir;
  try {
    TapWriter w;
    CreateTapOutput(w, dir.File("missing/out.tap"));
    FAIL() << "output created in a missing folder";
  } catch (const RunError& e) {
    EXPECT_EQ(e.text, "Could not create file " + dir.File("missing/out.tap") + " !");
  }
  std::filesystem::create_directory(dir.File("out.tap"));
  try {
    WriteTap(dir.File("out.tap"), Counting(30000));
    FAIL() << "output created over a folder";
  } catch (const RunError& e) {
    EXPECT_EQ(e.text, "Could not create file " + dir.File("out.tap") + " !");
  }
  EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"out.tap"});
}

TEST(TapWriter, ErrorWhilePuttingPulsesLeavesATrueLength) {
  // The run unwinding before FinishTap: the file holds what was put, with its number.
  TempDir dir;
  const std::vector<uint8_t> pulses = Counting(20000);
  try {
    // The writer lives inside the try block, so it is destroyed before the file is checked. 20000
    // pulses exceed one 16384-byte buffer, so some are still waiting in memory when the error
    // strikes.
    TapWriter w;
    CreateTapOutput(w, dir.File("z.tap"));
    PutAll(w, pulses, 1);
    Error("walk ended");
  } catch (const RunError&) {
  }
  EXPECT_EQ(ReadFileBytes(dir.File("z.tap")), TapFileBytes(pulses));
  EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"z.tap"});
}

TEST(TapWriter, OutputThatCannotTakeItsHeaderIsAnError) {
  // The output leads to a full device. However few pulses there are, even none, the header's
  // failed write ends the run naming the output.
  for (size_t n : {size_t{0}, size_t{1}, size_t{4075}, size_t{4077}, size_t{16385}, size_t{40000}}) {
    TempDir dir;
    ASSERT_EQ(symlink("/dev/full", dir.File("full.tap").c_str()), 0);
    try {
      WriteTap(dir.File("full.tap"), Counting(n));
      ADD_FAILURE() << n << " pulses written to a full device";
    } catch (const RunError& e) {
      EXPECT_EQ(e.text, "Could not write file " + dir.File("full.tap") + " !") << n;
    }
    // The link itself must survive, neither removed nor replaced by a regular file.
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"full.tap"}) << n;
  }
}

TEST(TapReader, PulsesAreEverythingAfterTheHeader) {
  TempDir dir;
  std::string good = TapFileBytes({0x30, 0, 0xFF, 1});
  std::string lying = good;
  lying[12] = 1;     // version 1: a 0 byte still stands alone
  // Byte 16 is the lowest of the length field, so the header now claims 85 pulses instead of 4.
  // The loader still returns the 4 that are present.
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
    // Starting with old content proves that a successful load replaces the vector and does not
    // append to it.
    std::vector<uint8_t> pulses{9, 9};
    int result = LoadTAP(dir.File("t.tap"), pulses);
    EXPECT_EQ(result, c.result) << c.bytes.size();
    if (result == 0) {
      EXPECT_EQ(pulses, c.pulses);
    }
  }
  std::vector<uint8_t> none;
  // 1 means the file could not be read at all, while 3 above means its content is not a TAP file.
  EXPECT_EQ(LoadTAP(dir.File("none.tap"), none), 1);
  EXPECT_EQ(LoadTAP(dir.path(), none), 1);  // a folder
}
