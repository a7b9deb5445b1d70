/*
 * Builds artificial C64 tapes for the Players, NovaLoad, Ocean and Mastertronic loaders and checks
 * the image blocks and report lines that come out. The helpers compute block bytes and check bytes
 * themselves, so the expected data do not depend on the decoder. In most tests the bytes go into a
 * C64Tape, Convert turns that into pulses or samples, and the parsed blocks are read by field
 * offset; one test calls the Players checksum directly. Loaders must be selected in the Grab
 * before Convert runs. Gaps count 3500000 to the second, while pauses in the image are
 * milliseconds.
 */
#include "rlmgrab/chained_loaders.h"

#include "grab_harness.h"
#include "shared/run/console_text.h"

using namespace grabtest;
using rlmgrab::Grab;

namespace {

// Values wrap at 256. As the step 29 is odd, 256 successive bytes hold each value from 0 to 255
// once whatever the seed, so the low byte of a full page's sum is 0x80.
Bytes Fill(int n, int seed) {
  Bytes b;
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(seed + i * 29));
  return b;
}

// The image holds half of each wave length: 1364 and 2016 are read back as 682 and 1008, and the
// 1022 and 2444 of kNova as 511 and 1222.
const TurboFormat kJoe{1364, 2016, false};
const TurboFormat kNova{1022, 2444, false};

// A Players block body after its header: one byte outside the sum, the content, the check
// byte of the content's addresses counted down from blockend.
Bytes JoeBody(int blockend, const Bytes& content, bool good = true) {
  // Only the low byte of an address counts. For {0x11, 0x22} with blockend 0x1000 the check is
  // 0x11 ^ 0x00 ^ 0x22 ^ 0xFF = 0xCC.
  uint8_t x = 0;
  for (size_t j = 1; j <= content.size(); ++j)
    x ^= content[j - 1] ^ static_cast<uint8_t>(blockend + 1 - static_cast<int>(j));
  // A bad block differs in one bit of the check byte alone, so its length and content still decode
  // and only the mark in the report changes.
  return Cat({{0x33}, content, {static_cast<uint8_t>(good ? x : x ^ 0x40)}});
}

}  // namespace

// Only the first block has a pilot and the ten bytes 0x0A, 9 to 1; the later ones start at once
// with the end address and the length. The wrong check in the second block must not break the
// chain, which ends at the block whose two words are zero.
TEST(ChainedLoaders, PlayersChainEndsAtItsEndMark) {
  const Bytes first = Cat({{0x0A}, {9, 8, 7, 6, 5, 4, 3, 2, 1}, Le16(0x1000), Le16(2),
                           JoeBody(0x1000, {0x11, 0x22})});
  const Bytes second = Cat({Le16(0x2000), Le16(5), JoeBody(0x2000, Fill(5, 1), false)});
  const Bytes third = Cat({Le16(0x3000), Le16(3), JoeBody(0x3000, Fill(3, 2))});
  // With no content the check is 0, so the end mark is 6 bytes: two zero words, the byte outside
  // the sum and the check.
  const Bytes end = Cat({Le16(0), Le16(0), {0x00, 0x00}});
  C64Tape t;
  t.Gap(3500000).TurboBlock(kJoe, 0xA0, 30, first);
  t.TurboBytes(kJoe, second).TurboBytes(kJoe, third).TurboBytes(kJoe, end);
  t.Gap(3500000).TurboBlock(kJoe, 0xA0, 30, first).Gap(3500000);  // never read
  Grab g;
  Select(g, {rlmgrab::kPlayers});
  Decoded d = Convert(g, t);
  ASSERT_EQ(d.blocks.size(), 4u);
  const Bytes* want[] = {&first, &second, &third, &end};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d.blocks[i].Data(), *want[i]) << i;
    EXPECT_EQ(d.blocks[i].F2(0x04), 682);
    EXPECT_EQ(d.blocks[i].F2(0x06), 1008);
    EXPECT_EQ(d.blocks[i].F1(0x0B), 0xA0);
    EXPECT_EQ(d.blocks[i].F1(0x0D), 0);
    EXPECT_EQ(d.blocks[i].F2(0x09), i == 0 ? 30 : 0);
  }
  const std::vector<std::string> lines = Lines(d.out);
  ASSERT_GE(lines.size(), 4u);
  // Len covers the header and the check too: 14 + 4 = 18 for the first block, 4 + 7 = 11 for the
  // second. The last line has no Pa field.
  EXPECT_EQ(lines[0], "Plyrs --------------------- Len:   18 Plt:   30 Trl:---- Blk:--- L C" + kGood + " Pa: 0.000");
  EXPECT_EQ(lines[1], "Plyrs --------------------- Len:   11 Plt:    0 Trl:---- Blk:--- L C" + kBad + " Pa: 0.000");
  EXPECT_EQ(lines[2], "Plyrs --------------------- Len:    9 Plt:    0 Trl:---- Blk:--- L C" + kGood + " Pa: 0.000");
  EXPECT_EQ(lines[3], "Plyrs --------------------- Len:    6 Plt:    0 Trl:---- Blk:--- L C" + kGood + " ");
}

// Runs the check alone on a state filled by hand, with pos one past the check byte. The addresses
// 0x1000 and 0x0FFF give 0x5A ^ 0x00 ^ 0xC3 ^ 0xFF = 0x66; counting upwards would give 0x98.
TEST(ChainedLoaders, PlayersChecksumCountsAddressesDown) {
  Grab g;
  g.players_blocks = 2;  // after a later block: the header is 4 bytes
  g.blockend = 0x1000;
  g.blocklen = 2;
  g.pos = 8;
  const Bytes d = {0, 0, 0, 0, 0x99, 0x5A, 0xC3, static_cast<uint8_t>(0x5A ^ 0x00 ^ 0xC3 ^ 0xFF)};
  std::copy(d.begin(), d.end(), g.data.begin());
  EXPECT_EQ(rlmgrab::GetJoeCheckSum(g), kGood);
  g.data[7] ^= 1;
  EXPECT_EQ(rlmgrab::GetJoeCheckSum(g), kBad);
  // data[7] still holds the wrong check, yet a block with end and length both zero has to be
  // reported good.
  g.blockend = g.blocklen = 0;
  EXPECT_EQ(rlmgrab::GetJoeCheckSum(g), kGood);
}

namespace {
// NovaLoad named file: name, 6 bytes with the length + 256, chunks with running sums.
Bytes NovaNamed(const std::string& name, int length, bool good = true) {
  // The sum starts at the name's length byte, so 0x80 and 0xAA stay out of it. For "P" and length
  // 10 it is 1 + 0x50 + 10 + 0x0A + 0x01 = 0x66, the first chunk's check.
  Bytes head = Cat({{static_cast<uint8_t>(name.size())}, Bytes(name.begin(), name.end()),
                    {1, 2, 3, 4}, Le16(length + 256)});
  uint32_t sum = 0;
  for (uint8_t b : head) sum += b;
  Bytes out = Cat({{0x80, 0xAA}, head});
  // 600 bytes give chunks of 256, 256 and 88. Length 0 gives none, and the closing check follows
  // the header directly.
  for (int r = length; r > 0;) {
    const uint8_t check = static_cast<uint8_t>(sum);
    out.push_back(good ? check : check ^ 1);
    // The right check enters the sum even where a wrong one was written, so a bad file has each
    // chunk check off by one bit but the same closing byte as the good file.
    sum += check;
    const int n = r < 256 ? r : 256;
    for (uint8_t b : Fill(n, r)) {
      out.push_back(b);
      sum += b;
    }
    r -= n;
  }
  out.push_back(static_cast<uint8_t>(sum));
  return out;
}
// NovaLoad loader and main block: (address, 256 bytes, check) until 0xF0 and then 0x00.
Bytes NovaMain(const Bytes& addresses) {
  Bytes out = {0x80, 0xAA, 0x55};
  for (size_t i = 0; i < addresses.size(); ++i) {
    out.push_back(addresses[i]);
    // The last address gets no page: {0xF0} makes a block of 4 bytes, {0x10, 0xF0, 0x00} one of 3
    // + 2 * 258 + 1 = 520.
    if (i + 1 == addresses.size()) break;
    // The address is part of its page's sum, so 0x10 gives the check 0x90 and 0xF0 gives 0x70.
    uint32_t sum = addresses[i];
    for (uint8_t b : Fill(256, static_cast<int>(i))) {
      out.push_back(b);
      sum += b;
    }
    out.push_back(static_cast<uint8_t>(sum));
  }
  return out;
}
}  // namespace

TEST(ChainedLoaders, NovaLoadBlocks) {
  struct Case {
    const char* name;
    Bytes block;
    int sub_blocks;
    std::string field, mark;
  } cases[] = {
      {"named, 0x300 bytes", NovaNamed("NOVA GAME", 0x300), 3, "Data:NOVA GAME       ", kGood},
      {"named, 600 bytes, bad sum", NovaNamed("X", 600, false), 3, "Data:X               ", kBad},
      {"no name, no chunk", NovaNamed("", 0), 0, "---------------------", kGood},
      {"loader and main", NovaMain({0x10, 0xF0, 0x00}), 2, "Loader and Main Block", kGood},
      {"loader and main, empty", NovaMain({0xF0}), 0, "Loader and Main Block", kGood},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    C64Tape t;
    // 130 lead-in bytes: 1040 pilot waves and the 7 zero bits of the 0x80 byte.
    t.Gap(3500000).TurboBlock(kNova, 0x00, 130, c.block).TurboBytes(kNova, Bytes(20, 0x00));
    t.Gap(0.25 * 3500000);
    Grab g;
    Select(g, {rlmgrab::kNova});
    Decoded d = Convert(g, t);
    ASSERT_EQ(d.blocks.size(), 1u) << d.out;
    EXPECT_EQ(d.blocks[0].Data(), c.block);
    EXPECT_EQ(d.blocks[0].F2(0x09), 130);
    EXPECT_EQ(d.blocks[0].F2(0x0E), 21);  // the trailer bytes and the one the gap ends
    EXPECT_EQ(d.blocks[0].F2(0x04), 511);
    EXPECT_EQ(d.blocks[0].F2(0x06), 1222);
    EXPECT_EQ(d.blocks[0].F1(0x0D), 0);
    // The name column is 21 characters wide: "Data:" and a name padded to 16, a fixed text, or
    // dashes when the name is empty.
    EXPECT_EQ(Lines(d.out)[0], "Nova  " + c.field + Format(" Len:%5d Plt:  130 Trl:  21 Blk:%3d L C",
                                                       static_cast<int>(c.block.size()), c.sub_blocks) +
                                   c.mark + " ");
  }
  // A second byte other than 0xAA is no NovaLoad block.
  C64Tape bad;
  bad.Gap(3500000).TurboBlock(kNova, 0x00, 130, {0x80, 0xAB, 0x00, 1, 2, 3, 4, 0, 1, 0}).Gap(3500000);
  Grab g;
  Select(g, {rlmgrab::kNova});
  EXPECT_EQ(Convert(g, bad).decoded, 0);
}

// Types 1 and 2 end at 0x01 0x00; type 3 takes that pair as one more page and ends at 0x01 0x02.
// Type 1 starts with 0x80 alone, the others need 0xAA after it.
TEST(ChainedLoaders, OceanTypes) {
  struct Case {
    int type;
    Bytes block;
    int decoded;
  } cases[] = {
      {1, Cat({{0x80}, {0x01, 0x05}, Fill(256, 1), {0x01, 0x06}, Fill(256, 2), {0x01, 0x00}}), 1},
      {2, Cat({{0x80, 0xAA}, {0x01, 0x05}, Fill(256, 1), {0x01, 0x00}}), 1},
      {3, Cat({{0x80, 0xAA}, {0x01, 0x05}, Fill(256, 1), {0x01, 0x00}, Fill(256, 3), {0x01, 0x02}}), 1},
      {2, Cat({{0x80, 0xAB}, {0x01, 0x00}}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    C64Tape t;
    t.Gap(3500000).TurboBlock(kNova, 0x00, 400, c.block).Wave(1022, 320).Gap(3500000);
    Grab g;
    // Set by hand because Select stores 1 for each loader, and for Ocean the value is the type.
    g.chosen[rlmgrab::kRom] = 0;
    g.chosen[rlmgrab::kOcean] = c.type;
    Decoded d = Convert(g, t);
    ASSERT_EQ(d.decoded, c.decoded);
    if (!c.decoded) continue;
    EXPECT_EQ(d.blocks[0].Data(), c.block);
    EXPECT_EQ(d.blocks[0].F2(0x09), 400);
    EXPECT_EQ(d.blocks[0].F2(0x0E), 40);
    // A page takes 258 bytes and the rest is only a few, so the division yields the page count:
    // type 1 has 519 bytes, and 518 / 256 = 2.
    const int subs = static_cast<int>((c.block.size() - 1) / 256);
    EXPECT_EQ(Lines(d.out)[0], Format("Ocean --------------------- Len:%5d Plt:  400 Trl:  40 Blk:%3d L    ",
                                      static_cast<int>(c.block.size()), subs));
  }
}

TEST(ChainedLoaders, MastertronicChainChangesItsFormat) {
  const TurboFormat leadin1{1022, 1846, true, 1};
  const TurboFormat msb1{1078, 2330, true, 1};
  const TurboFormat lsb1{1078, 2330, false, 1};
  const TurboFormat lsb2{1078, 2330, false, 2};
  const TurboFormat leadin2{1022, 1846, false, 2};
  // The first address less the second is the number of data bytes: 0x0349 - 0x0347 = 2. Only a
  // sub-block that follows a lead-in begins with 0x16.
  const Bytes sub1 = Cat({{0x16}, Be16(0x0349), Be16(0x0347), {0x66}, {0x77}});  // to LSB first
  const Bytes sub2 = Cat({Be16(0x034D), Be16(0x034B), {0x0A}, {0x55}});          // 2 extra bits
  const Bytes sub3 = Cat({Be16(0x03BC), Be16(0x03BB), {0x00}});                  // a lead-in next
  const Bytes sub4 = Cat({{0x16}, Be16(0x1010), Be16(0x1000), Fill(16, 3)});
  C64Tape t;
  t.Gap(3500000).TurboBlock(leadin1, 0x00, 30, {0x16});
  // The 0x16 has already gone out with the waves of the lead-in, so the rest starts one byte later
  // and in the data format.
  t.TurboBytes(msb1, Bytes(sub1.begin() + 1, sub1.end()));
  t.TurboBytes(lsb1, sub2).TurboBytes(lsb2, sub3);
  t.Gap(0.5 * 3500000).TurboBlock(leadin2, 0x00, 20, {0x16});
  t.TurboBytes(lsb2, Bytes(sub4.begin() + 1, sub4.end())).Gap(2 * 3500000);
  for (int rate : {0, 44100}) {
    SCOPED_TRACE(rate);
    Grab g;
    Select(g, {rlmgrab::kMastertronic});
    Decoded d = Convert(g, t, rate);
    // The four sub-blocks stand between a group start 0x21, whose name has its length 0x12 in
    // front, and a group end 0x22.
    ASSERT_EQ(d.blocks.size(), 6u) << d.out;
    EXPECT_EQ(d.blocks[0].id, 0x21);
    EXPECT_EQ(std::string(d.blocks[0].body.begin(), d.blocks[0].body.end()), "\x12Mastertronic Block");
    EXPECT_EQ(d.blocks[5].id, 0x22);
    const Bytes* want[] = {&sub1, &sub2, &sub3, &sub4};
    // The additional field comes out as 8 plus the extra bits of the format, and endian is 1 for
    // MSB first.
    const int additional[] = {9, 9, 10, 10}, endian[] = {1, 0, 0, 0}, leadin[] = {30, 0, 0, 20};
    for (int i = 0; i < 4; ++i) {
      const ImageBlock& b = d.blocks[i + 1];
      EXPECT_EQ(b.Data(), *want[i]) << i;
      EXPECT_EQ(b.F2(0x04), 539);
      EXPECT_EQ(b.F2(0x06), 1165);
      EXPECT_EQ(b.F1(0x08), additional[i]) << i;
      EXPECT_EQ(b.F1(0x0D), endian[i]) << i;
      EXPECT_EQ(b.F2(0x09), leadin[i]) << i;
    }
    EXPECT_NEAR(d.blocks[3].F2(0x11), 500, 1);
    EXPECT_NEAR(d.blocks[4].F2(0x11), 2000, 1);  // the gap up to the end of the input
    // The whole chain makes a single report line, with Len as the sum 7 + 6 + 5 + 21 = 39.
    EXPECT_EQ(Lines(d.out), (std::vector<std::string>{
                                "Mastr Combined Block        Len:   39 Plt:  256 Trl:---- Blk:  4 -    "}));
  }
}

// The pause must not include the trailer: 20 zero bytes are 160 waves of 1022, about 47 ms, far
// outside the tolerance of 1 ms. Both input kinds are run, as samples only approximate the wave
// lengths.
TEST(ChainedLoaders, PauseAfterATrailerIsTheGap) {
  const Bytes nova = NovaNamed("P", 10);
  const Bytes ocean = Cat({{0x80}, {0x01, 0x05}, Fill(256, 1), {0x01, 0x00}});
  for (int rate : {0, 44100}) {
    SCOPED_TRACE(rate);
    C64Tape t;
    t.Gap(3500000).TurboBlock(kNova, 0x00, 130, nova).TurboBytes(kNova, Bytes(20, 0x00));
    t.Gap(0.5 * 3500000).TurboBlock(kNova, 0x00, 130, nova).TurboBytes(kNova, Bytes(20, 0x00));
    t.Gap(3500000);
    Grab g;
    Select(g, {rlmgrab::kNova});
    Decoded d = Convert(g, t, rate);
    ASSERT_EQ(d.blocks.size(), 2u);
    EXPECT_NEAR(d.blocks[0].F2(0x11), 500, 1);
    EXPECT_NEAR(d.blocks[1].F2(0x11), 1000, 1);
    C64Tape o;
    o.Gap(3500000).TurboBlock(kNova, 0x00, 400, ocean).Wave(1022, 320).Gap(0.5 * 3500000);
    o.TurboBlock(kNova, 0x00, 400, ocean).Wave(1022, 320).Gap(3500000);
    Grab go;
    // Select stores 1, which is Ocean type 1 and fits the block's start with 0x80 alone.
    Select(go, {rlmgrab::kOcean});
    Decoded od = Convert(go, o, rate);
    ASSERT_EQ(od.blocks.size(), 2u);
    EXPECT_NEAR(od.blocks[0].F2(0x11), 500, 1);
    EXPECT_NEAR(od.blocks[1].F2(0x11), 1000, 1);
    EXPECT_EQ(od.blocks[0].F2(0x0E), 40);
  }
}
