// Naming what a data block holds: ZX Spectrum, SAM Coupe and Amstrad CPC headers, C64 ROM and
// Standard Turbo Tape blocks, and the checksum verdict.
#include "rlmdeck/identify.h"

#include <gtest/gtest.h>

#include "support/rlm_image_builder.h"

using rlmdeck::Deck;
using rlmdeck::Identify;
using rlmdeck::kLongForm;
using rlmdeck::kShortForm;

namespace {

// Both renderings of one block. As a plain aggregate it can be brace-initialised in the case
// tables.
struct Named {
  std::string short_form, long_form;
};

// Runs Identify twice over the same bytes, once per form, so a case can check that both agree on
// what the block is. The pointer borrows from `data`, which outlives both calls.
Named Name(const Deck& d, const std::string& data) {
  auto p = reinterpret_cast<const uint8_t*>(data.data());
  int len = static_cast<int>(data.size());
  return {Identify(d, len, p, kShortForm), Identify(d, len, p, kLongForm)};
}

// A C64 ROM loader block's data: countdown 0x89..0x81, then `rest` padded to `len` bytes.
std::string RomData(int len, const std::string& name, int first = 0x89) {
  std::string d;
  for (int i = 0; i < 9; ++i) d += static_cast<char>(first - i);
  // Nine countdown bytes and five fillers put the name at offset 14.
  d += std::string(5, '\x01') + name;
  // resize also cuts: RomData(10, "") keeps the countdown and a single filler byte.
  d.resize(static_cast<size_t>(len), '\x20');
  return d;
}

// A Standard Turbo Tape block's data: countdown 9..1, then byte 9, then the name at 15.
std::string TurboData(int len, int tenth, const std::string& name) {
  // `tenth` is the byte at index 9, right after the countdown. The cases below use 1 for a header
  // and 0 for a data block.
  std::string d = ByteString({9, 8, 7, 6, 5, 4, 3, 2, 1, tenth, 0, 0, 0, 0, 0}) + name;
  d.resize(static_cast<size_t>(len), ' ');
  return d;
}

}  // namespace

// With neither cpc nor sam set, the Spectrum rule applies. The short form right-aligns the type in
// 11 columns, then adds " : " and a 10-character name; the long form drops only the leading
// blanks. A wrong length, a type above 3 or a first byte of 0xFF makes the block headerless.
TEST(Identify, ZxSpectrumRule) {
  Deck d;
  struct Case {
    std::string data;
    Named named;
  } cases[] = {
      {ZxHeaderData(0, "hello"), {"    Program : hello     ", "Program : hello     "}},
      {ZxHeaderData(1, "nums"), {" Num. Array : nums      ", "Num. Array : nums      "}},
      {ZxHeaderData(2, "chars"), {"Char. Array : chars     ", "Char. Array : chars     "}},
      {ZxHeaderData(3, "screen"), {"      Bytes : screen    ", "Bytes : screen    "}},
      // Length 18 + 1 = 19 data bytes is a header; 20 too; 21 is not.
      {ZxHeaderData(3, "x").substr(0, 18) + "\x01", {"      Bytes : x         ", "Bytes : x         "}},
      {ZxHeaderData(3, "x") + "\x01", {"      Bytes : x         ", "Bytes : x         "}},
      {ZxHeaderData(3, "x") + "\x01\x02", {"    --------------------", "Headerless"}},
      {ZxHeaderData(4, "x"), {"    --------------------", "Headerless"}},
      {"\xFF" + ZxHeaderData(3, "x").substr(1), {"    --------------------", "Headerless"}},
      {"", {"    --------------------", "Headerless"}},
      // Control characters and bytes from 0x7F become blanks; 0x7E stays.
      {ZxHeaderData(0, "a\x01~\x7F\xC8z"), {"    Program : a ~  z    ", "Program : a ~  z    "}},
  };
  for (const auto& c : cases) {
    Named n = Name(d, c.data);
    EXPECT_EQ(n.short_form, c.named.short_form);
    EXPECT_EQ(n.long_form, c.named.long_form);
    // Short names keep a fixed width of 24, headerless ones included: 11 + 3 + 10, or 4 blanks and
    // 20 dashes.
    EXPECT_EQ(n.short_form.size(), 24u);
  }
}

TEST(Identify, CpcAndSamRules) {
  Deck cpc;
  cpc.cpc = 1;
  // After the 0x2C byte come 7 + 4 + 5 = 16 name bytes, so "tail" must not show up. The explicit
  // length 4 keeps the NUL that would otherwise end the literal.
  std::string cpc_header = "\x2C" + std::string("GAME\x01\x7F\xFF") + std::string("\0xyz", 4) +
                           "12345" + "tail";
  Named n = Name(cpc, cpc_header);
  // Only the NUL turns into a blank here; 0x01, 0x7F and 0xFF pass through, unlike under the
  // Spectrum rule.
  EXPECT_EQ(n.short_form, "    GAME\x01\x7F\xFF xyz12345    ");
  EXPECT_EQ(n.long_form, "GAME\x01\x7F\xFF xyz12345    ");
  // A header name cut short by the block is filled with blanks; bytes beyond are never read.
  EXPECT_EQ(Name(cpc, "\x2C" "AB").short_form, "    AB                  ");
  // A Spectrum header counts for nothing on a CPC deck, and the headerless filler has its own
  // pattern with blanks at the end.
  EXPECT_EQ(Name(cpc, ZxHeaderData(0, "zx")).short_form, "    ------------------  ");
  EXPECT_EQ(Name(cpc, ZxHeaderData(0, "zx")).long_form, "Headerless");
  EXPECT_EQ(Name(cpc, "").long_form, "Headerless");

  Deck sam;
  sam.sam = 1;
  // The type is at index 1 and the name starts at index 2. Types are the Spectrum numbers plus
  // 0x10, so 0x11 is a number array and 0x13 is bytes.
  auto sam_block = [](int len, int type) {
    std::string s = ByteString({1, type}) + "samfile";
    s.resize(static_cast<size_t>(len), ' ');
    return s;
  };
  // Lengths 81 and 83 are accepted. The two rejections change one thing each: 84 is too long for a
  // valid type, and 0x14 is no known type at a length within the range.
  EXPECT_EQ(Name(sam, sam_block(81, 0x11)).short_form, " Num. Array : samfile   ");
  EXPECT_EQ(Name(sam, sam_block(83, 0x13)).long_form, "Bytes : samfile   ");
  EXPECT_EQ(Name(sam, sam_block(84, 0x10)).short_form, "    --------------------");
  EXPECT_EQ(Name(sam, sam_block(82, 0x14)).long_form, "Headerless");
  EXPECT_EQ(Name(sam, ZxHeaderData(0, "zx")).long_form, "Headerless");

  // With both flags set the CPC rule wins: the SAM block is no longer recognised, while the CPC
  // header still gets its name.
  Deck both;
  both.cpc = 1;
  both.sam = 1;
  EXPECT_EQ(Name(both, sam_block(81, 0x11)).long_form, "Headerless");
  EXPECT_EQ(Name(both, cpc_header).long_form, "GAME\x01\x7F\xFF xyz12345    ");
}

// The length and the countdown decide together. 202 bytes starting at 0x89 are a header and other
// lengths with that countdown are data; a countdown from 0x09, or a block too short to hold one,
// is reported as the repeated last block. In the 16-character name 0x7E becomes a blank too,
// though braces stay.
TEST(Identify, C64RomBlocks) {
  struct Case {
    std::string data;
    std::string short_form, long_form;
  } cases[] = {
      {RomData(202, "MY GAME~{}\x7F\x05"), "Header: MY GAME {}      ", "ROM Header: MY GAME {}      "},
      {RomData(203, "X"), "Data Block              ", "ROM: Data Block"},
      {RomData(10, ""), "Data Block              ", "ROM: Data Block"},
      {RomData(202, "X", 0x09), "------------------------", "ROM: Last Block Repeated"},
      {"\x89\x88", "------------------------", "ROM: Last Block Repeated"},
      {"", "------------------------", "ROM: Last Block Repeated"},
  };
  C64RomFields rom;
  rom.pilotwave = 616, rom.sync1 = 1176, rom.sync2 = 896, rom.zero1 = 616, rom.zero2 = 896;
  rom.one1 = 896, rom.one2 = 616, rom.xortype = 1;
  for (const auto& c : cases) {
    auto p = reinterpret_cast<const uint8_t*>(c.data.data());
    int len = static_cast<int>(c.data.size());
    auto s = rlmdeck::IdentifyC64ROM(rom, len, p, kShortForm);
    auto l = rlmdeck::IdentifyC64ROM(rom, len, p, kLongForm);
    EXPECT_EQ(s.name, c.short_form);
    EXPECT_EQ(l.name, c.long_form);
    EXPECT_EQ(s.loader, "C64 ROM Data ");
  }
  // Any one of the eight timings off: unknown, whatever the data.
  std::string header = RomData(202, "NAME");
  auto p = reinterpret_cast<const uint8_t*>(header.data());
  // Pointers to members let one loop change each timing in turn.
  uint16_t C64RomFields::*timings[] = {&C64RomFields::pilotwave, &C64RomFields::sync1,
                                       &C64RomFields::sync2,     &C64RomFields::zero1,
                                       &C64RomFields::zero2,     &C64RomFields::one1,
                                       &C64RomFields::one2};
  for (auto field : timings) {
    // A fresh copy each time leaves exactly one field wrong, and by 1 only (pilotwave 617 instead
    // of 616), so the match has no tolerance there.
    C64RomFields off = rom;
    off.*field += 1;
    auto id = rlmdeck::IdentifyC64ROM(off, 202, p, kLongForm);
    EXPECT_EQ(id.name, "Unknown");
    EXPECT_EQ(id.loader, "C64 Data     ");
    EXPECT_EQ(rlmdeck::IdentifyC64ROM(off, 202, p, kShortForm).name, "------------------------");
  }
  // xortype must match as well as the timings; 0xFF, which sends no check bit, is enough to make
  // the block unknown.
  C64RomFields no_check = rom;
  no_check.xortype = 0xFF;
  EXPECT_EQ(rlmdeck::IdentifyC64ROM(no_check, 202, p, kLongForm).name, "Unknown");
}

// A header needs the full countdown, a tenth byte of 1 and a length of 32. Data and unknown blocks
// share the dashes of the short form, so only the long form tells them apart.
TEST(Identify, C64TurboBlocks) {
  struct Case {
    std::string data;
    std::string short_form, long_form;
  } cases[] = {
      {TurboData(32, 1, "TURBO~NAME\x80"), "Header: TURBO NAME      ", "TurboTape Header: TURBO NAME      "},
      {TurboData(32, 0, "X"), "------------------------", "TurboTape Data Block"},
      {TurboData(33, 1, "X"), "------------------------", "TurboTape Data Block"},
      {"\x09\x08\x07", "------------------------", "TurboTape Unknown"},
      {std::string(32, '\x01'), "------------------------", "TurboTape Unknown"},
  };
  C64TurboFields turbo;
  turbo.zero = 426, turbo.one = 596, turbo.leadinbyte = 2;
  for (const auto& c : cases) {
    auto p = reinterpret_cast<const uint8_t*>(c.data.data());
    int len = static_cast<int>(c.data.size());
    auto s = rlmdeck::IdentifyC64Turbo(turbo, len, p, kShortForm);
    EXPECT_EQ(s.name, c.short_form);
    // The loader follows from the timings alone: even data that reads "TurboTape Unknown" keeps
    // it.
    EXPECT_EQ(s.loader, "C64 Turbo    ");
    EXPECT_EQ(rlmdeck::IdentifyC64Turbo(turbo, len, p, kLongForm).name, c.long_form);
  }
  std::string header = TurboData(32, 1, "N");
  auto p = reinterpret_cast<const uint8_t*>(header.data());
  for (auto change : {&C64TurboFields::zero, &C64TurboFields::one}) {
    C64TurboFields off = turbo;
    off.*change += 1;
    EXPECT_EQ(rlmdeck::IdentifyC64Turbo(off, 32, p, kLongForm).name, "Unknown");
    EXPECT_EQ(rlmdeck::IdentifyC64Turbo(off, 32, p, kShortForm).loader, "C64 Data     ");
  }
  C64TurboFields lead = turbo;
  // Lead-in byte 3 instead of 2 is rejected even though both pulse lengths are right.
  lead.leadinbyte = 3;
  EXPECT_EQ(rlmdeck::IdentifyC64Turbo(lead, 32, p, kLongForm).name, "Unknown");
}

TEST(Identify, CheckSumLine) {
  auto line = [](const std::string& s) {
    return rlmdeck::CheckSumLine(reinterpret_cast<const uint8_t*>(s.data()),
                                 static_cast<int>(s.size()));
  };
  // The last byte is compared with the XOR of those before it: 0xFF ^ 0x61 ^ 0x62 ^ 0x63 = 0x9F,
  // or 159.
  EXPECT_EQ(line(WithFlagAndChecksum(0xFF, "abc")),
            "              CheckSum:   159 ($9F) - OK\n");
  EXPECT_EQ(line(ByteString({0x01, 0x02, 0x00})),
            "              CheckSum:     0 ($00) - Wrong, should be   3 ($03)\n");
  // A lone byte has nothing before it, so the expected sum is 0.
  EXPECT_EQ(line(ByteString({0})), "              CheckSum:     0 ($00) - OK\n");
}
