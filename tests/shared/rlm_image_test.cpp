/*
 * Checks block lengths, block scanning, header acceptance and C64 field reading on byte strings
 * built in memory, with no file on disk. The length cases fix how many bytes follow each id byte,
 * and the scan cases rely on the same rule to step from one block to the next. Header cases go
 * through one helper that turns printed text, warning count and thrown error into plain values.
 * The field cases build a whole image, strip the file header and the id byte, and read the body
 * that is left.
 */
#include "shared/formats/rlm_image.h"

#include <gtest/gtest.h>

#include "shared/formats/c64_blocks.h"
#include "shared/run/error.h"
#include "support/rlm_image_builder.h"

namespace {

std::vector<uint8_t> Area(const std::string& s) { return {s.begin(), s.end()}; }

// The result leaves out the id byte at offset 0. For id 0x10 with a length field of 3, the body is
// 4 fixed bytes plus 3 data bytes, so 7, and the next block would start at offset 8.
uint64_t BodyOf(const std::string& block) {
  auto a = Area(block);
  return BlockBodyLength(a.data(), a.size(), 0);
}

// The warning count starts at -1, so a case that expects 0 fails unless the header check really
// sets it.
struct Accepted {
  std::string printed;
  int warnings = -1;
  std::string error;
};

// A RunError becomes text in the result, and what was printed before the throw is kept, so a test
// can check both the output and the refusal.
Accepted Accept(const std::string& file) {
  Accepted r;
  try {
    AcceptRlmHeader(reinterpret_cast<const uint8_t*>(file.data()), file.size(), "bad magic",
                    [&](const std::string& s) { r.printed += s; }, &r.warnings);
  } catch (const RunError& e) {
    r.error = e.text;
  }
  return r;
}

}  // namespace

TEST(BlockCatalogue, BodyLengthByIdRule) {
  // Each block is followed by 300 spare bytes so that only the rule decides the length.
  const std::string spare(300, '\0');
  // Expected bodies are written as fixed part plus variable part, which shows the unit of each
  // count: id 0x13 with count 5 has 2 bytes per entry (1 + 10), id 0x33 with count 2 has 3 per
  // entry (1 + 6).
  struct Case {
    std::string block;
    uint64_t body;
  } cases[] = {
      {ByteString({0x10, 0, 0, 3, 0}), 4 + 3},
      {std::string(1, 0x11) + std::string(15, '\0') + Le3(2), 18 + 2},
      {ByteString({0x12}), 4},
      {ByteString({0x13, 0}), 1},
      {ByteString({0x13, 5}), 1 + 10},
      {std::string(1, 0x14) + std::string(7, '\0') + Le3(7), 10 + 7},
      {std::string(1, 0x15) + std::string(5, '\0') + Le3(9), 8 + 9},
      {std::string(1, 0x16) + Le4(0x24), 4 + 0x24},
      {std::string(1, 0x17) + Le4(0x12), 4 + 0x12},
      {ByteString({0x20}), 2},
      {ByteString({0x21, 4}), 1 + 4},
      {ByteString({0x22}), 0},
      {ByteString({0x23}), 2},
      {ByteString({0x24}), 2},
      {ByteString({0x25}), 0},
      {ByteString({0x26, 0, 0}), 2},
      {ByteString({0x26, 3, 0}), 2 + 6},
      {ByteString({0x27}), 0},
      {ByteString({0x28, 5, 0}), 2 + 5},
      {ByteString({0x2A}), 4},
      {ByteString({0x30, 6}), 1 + 6},
      {ByteString({0x31, 9, 6}), 2 + 6},
      {ByteString({0x32, 7, 0}), 2 + 7},
      {ByteString({0x33, 2}), 1 + 6},
      {ByteString({0x34}), 8},
      {std::string(1, 0x35) + std::string(16, ' ') + Le4(3), 20 + 3},
      {ByteString({0x40, 0, 5, 0, 0}), 4 + 5},
      {ByteString({0x5A}), 9},
      {std::string(1, 0x29) + Le4(1), 4 + 1},
      {std::string(1, 0x18) + Le4(0), 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BodyOf(c.block + spare), c.body) << "id " << int(uint8_t(c.block[0]));
}

TEST(BlockCatalogue, BodiesPastTheEndAreReportedNotWrapped) {
  // The length field itself is cut off, the body is one byte short, and a 32-bit length with
  // its top bit set (which must not count as negative).
  EXPECT_EQ(BodyOf(ByteString({0x10, 0, 0, 1})), kBlockRunsPastEnd);
  // The body needs 4 + 2 = 6 bytes but only 5 follow the id. The next case adds the sixth, and a
  // body that ends exactly at the end of the area is accepted.
  EXPECT_EQ(BodyOf(ByteString({0x10, 0, 0, 2, 0, 0xAA})), kBlockRunsPastEnd);
  EXPECT_EQ(BodyOf(ByteString({0x10, 0, 0, 2, 0, 0xAA, 0xBB})), 6u);
  EXPECT_EQ(BodyOf(std::string(1, 0x18) + Le4(0xFFFFFFF0u) + "xyz"), kBlockRunsPastEnd);
  // A length of 0 is a valid answer for a block without a body, even as the last byte, and must
  // stay distinct from kBlockRunsPastEnd.
  EXPECT_EQ(BodyOf(ByteString({0x22})), 0u);
  EXPECT_EQ(BodyOf(ByteString({0x34, 1, 2, 3})), kBlockRunsPastEnd);
}

TEST(BlockScan, StepsOverEveryBlockAndFlagsUnknownIds) {
  std::string area = ByteString({0x22, 0x25, 0x27, 0x13, 0}) + std::string(1, 0x18) + Le4(0) +
                     ByteString({0x20, 0xE8, 0x03});
  auto a = Area(area);
  BlockScan scan = ScanBlocks(a.data(), a.size());
  // Each offset is the previous one plus the id byte plus the body: three one-byte blocks at 0, 1
  // and 2, the two-byte 0x13 block at 3, the five-byte 0x18 block at 5, and 0x20 at 10, whose 2
  // body bytes end the area at 13.
  EXPECT_EQ(scan.block, (std::vector<size_t>{0, 1, 2, 3, 5, 10}));
  EXPECT_TRUE(scan.not_rec);
  EXPECT_FALSE(scan.cut);

  // A null pointer is allowed together with size 0, and no flag may be raised when there is
  // nothing to scan.
  BlockScan empty = ScanBlocks(nullptr, 0);
  EXPECT_TRUE(empty.block.empty());
  EXPECT_FALSE(empty.not_rec);
}

TEST(BlockScan, CutsTheBlockThatRunsPastTheEnd) {
  // An unknown block whose length has its top bit set would step a signed scan backwards.
  std::string area = ByteString({0x20, 0, 0}) + std::string(1, 0x29) + Le4(0x80000000u) + "ab";
  auto a = Area(area);
  BlockScan scan = ScanBlocks(a.data(), a.size());
  // The first block takes bytes 0 to 2. The one at offset 3 claims 0x80000000 data bytes where
  // only 2 exist, so its offset is not recorded.
  EXPECT_EQ(scan.block, (std::vector<size_t>{0}));
  EXPECT_TRUE(scan.cut);
  EXPECT_FALSE(scan.not_rec);  // the cut block is not taken at all
  EXPECT_EQ(CutBlockWarning(2), "Block 2 runs past the end of the file and is left out!");
}

TEST(RlmHeader, RevisionRules) {
  // The cases sit on both sides of the limits: 1.13 is the last revision without a warning, 1.14
  // warns about data, and major 2 warns about blocks. Revision 2.20 exceeds both limits yet gets
  // only the block warning.
  struct Case {
    int major, minor;
    std::string printed;
    int warnings;
  } cases[] = {
      {1, 0, "\nRilmar file revision 1.00\n", 0},
      {1, 13, "\nRilmar file revision 1.13\n", 0},
      {1, 14,
       "\nRilmar file revision 1.14\n\n-- Warning: Some of the data might not be properly "
       "recognised!\n",
       1},
      {2, 0, "\nRilmar file revision 2.00\n\n-- Warning: Some blocks may not be recognised and used!\n",
       1},
      {2, 20, "\nRilmar file revision 2.20\n\n-- Warning: Some blocks may not be recognised and used!\n",
       1},
  };
  for (const auto& c : cases) {
    Accepted r = Accept(RlmImageBuilder(c.major, c.minor).str());
    EXPECT_EQ(r.printed, c.printed);
    EXPECT_EQ(r.warnings, c.warnings);
    EXPECT_EQ(r.error, "");
  }
}

TEST(RlmHeader, RejectsWrongMagicShortFilesAndDevelopmentVersions) {
  EXPECT_EQ(Accept(RlmImageBuilder(1, 13, 0x00).str()).error, "");  // byte 7 is ignored
  // All ten header bytes are present, so only the '?' in place of '!' can cause the refusal.
  EXPECT_EQ(Accept("Rilmar?\x1A\x01\x0D").error, "bad magic");
  EXPECT_EQ(Accept("Rilmar!\x1A\x01").error, "bad magic");  // 9 bytes
  EXPECT_EQ(Accept("").error, "bad magic");
  Accepted dev = Accept(RlmImageBuilder(0, 5).str());
  // The revision line is printed before the version is refused, so it must show up along with the
  // error.
  EXPECT_EQ(dev.printed, "\nRilmar file revision 0.05\n");
  EXPECT_EQ(dev.error, "Development versions of Rilmar format are not supported!");
}

TEST(C64Blocks, FieldsReadAsWrittenAndNeverPastTheBlock) {
  C64RomParams rp;
  rp.pause = 1234;
  rp.endian = 1;
  // Dropping the file header and one more byte, the id, leaves the buffer starting at the block's
  // body, where the reader's offsets begin.
  std::string rom = RlmImageBuilder().C64Rom(rp, "ABC").str().substr(kRlmHeaderSize + 1);
  auto a = Area(rom);
  C64RomFields f = ReadC64Rom(a.data(), a.size());
  // The length counts what follows its own 4-byte field: 0x24 bytes of fixed fields plus the 3
  // data bytes.
  EXPECT_EQ(f.length, 0x24u + 3);
  EXPECT_EQ(f.pilotwave, 616);
  EXPECT_EQ(f.one2, 616);
  EXPECT_EQ(f.xortype, 1);
  EXPECT_EQ(f.finishdata2, 616);
  EXPECT_EQ(f.endian, 1);
  EXPECT_EQ(f.pause, 1234);
  EXPECT_EQ(f.datalen, 3u);
  EXPECT_EQ(f.data_avail, 3u);
  EXPECT_EQ(std::string(f.data, f.data + 3), "ABC");
  // A shorter body: the data length claims more than the block holds.
  C64RomFields cut = ReadC64Rom(a.data(), a.size() - 2);
  EXPECT_EQ(cut.datalen, 3u);
  // Removing 2 of the 3 data bytes leaves the stored length at 3, so data_avail, not datalen,
  // bounds what may be read.
  EXPECT_EQ(cut.data_avail, 1u);

  C64TurboParams tp;
  tp.additional = 0x0D;
  tp.trailinglen = 7;
  tp.trailingbyte = 0x55;
  std::string turbo = RlmImageBuilder().C64Turbo(tp, "xy").str().substr(kRlmHeaderSize + 1);
  auto t = Area(turbo);
  C64TurboFields g = ReadC64Turbo(t.data(), t.size());
  EXPECT_EQ(g.length, 0x12u + 2);
  EXPECT_EQ(g.zero, 426);
  EXPECT_EQ(g.one, 596);
  EXPECT_EQ(g.additional, 0x0D);
  EXPECT_EQ(g.leadinlen, 256);
  EXPECT_EQ(g.leadinbyte, 2);
  EXPECT_EQ(g.trailinglen, 7);
  EXPECT_EQ(g.trailingbyte, 0x55);
  EXPECT_EQ(g.datalen, 2u);
  EXPECT_EQ(std::string(g.data, g.data + 2), "xy");
  // Fields beyond a short body read as 0.
  C64TurboFields tiny = ReadC64Turbo(t.data(), 5);
  // Five bytes hold the 4-byte length and the low byte of this field. The absent high byte counts
  // as 0, so 426 (0x1AA) reads as 0xAA, or 170.
  EXPECT_EQ(tiny.zero, 426 & 0xFF);
  EXPECT_EQ(tiny.datalen, 0u);
  EXPECT_EQ(tiny.data_avail, 0u);
}
