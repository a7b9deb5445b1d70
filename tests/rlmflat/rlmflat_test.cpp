#include "rlmflat/rlmflat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "rlmflat/tap_blocks.h"
#include "shared/run/error.h"
#include "support/rlm_image_builder.h"
#include "support/run_program.h"
#include "support/tap_builder.h"

namespace {

const std::string kBanner = "\nRLM to C64 TAP Converter v0.02b\n";
using Pulses = std::vector<uint8_t>;

// T-states of a half pulse that converts to exactly `k` TAP units.
uint16_t T(int k) { return static_cast<uint16_t>(k * 14.21) + 1; }

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

struct Flattened {
  ProgramResult run;
  Pulses pulses;
};

// Runs rlmflat on `image` (as in.rlm in a fresh folder, output in.tap) and reads the TAP back.
// No temporary file may be left behind, whatever the outcome.
Flattened Flatten(const std::string& image) {
  TempDir dir;
  WriteFileBytes(dir.File("in.rlm"), image);
  Flattened f;
  f.run = RunProgram("rlmflat", {"in.rlm"}, "", dir.path());
  if (FileExists(dir.File("in.tap"))) f.pulses = TapPulses(ReadFileBytes(dir.File("in.tap")));
  std::set<std::string> names = Entries(dir.path());
  names.erase("in.rlm");
  names.erase("in.tap");
  EXPECT_TRUE(names.empty()) << *names.begin();
  return f;
}

Pulses Cat(std::initializer_list<Pulses> parts) {
  Pulses v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}
Pulses Times(int n, const Pulses& p) {
  Pulses v;
  for (int i = 0; i < n; ++i) v.insert(v.end(), p.begin(), p.end());
  return v;
}

// Distinct pulse values, one per field, to see each pulse's place in the output.
C64RomParams MarkedRom() {
  C64RomParams p;
  p.pilotwave = T(10), p.pilotlen = 2, p.sync1 = T(11), p.sync2 = T(12);
  p.zero1 = T(20), p.zero2 = T(21), p.one1 = T(30), p.one2 = T(31);
  p.finishbyte1 = T(40), p.finishbyte2 = T(41), p.finishdata1 = T(50), p.finishdata2 = T(51);
  p.trailingwave = T(60), p.trailinglen = 1;
  p.xortype = 1, p.usedbits = 8, p.endian = 0, p.pause = 0;
  return p;
}
const Pulses kZ = {20, 21}, kO = {30, 31};

}  // namespace

TEST(RlmflatTranslation, HalfPulsesAndPausesInTapUnits) {
  // The ROM loader's and the Standard Turbo Tape's half pulses.
  for (auto [t, units] : {std::pair{616, 43}, {896, 63}, {1176, 82}, {426, 29}, {596, 41}, {14, 0}})
    EXPECT_EQ(rlmflat::GetTAP(t), units) << t;

  struct Case {
    int ms;
    Pulses pulses;
  } pauses[] = {
      {0, {0}},     {1, {125}},        {2, {250}},
      {3, {0}},     {20, {0}},         {21, {0, 75}},
      {102, Pulses(5, 0)}, {1000, Cat({Pulses(49, 0), {50}})},
  };
  for (const Case& c : pauses) {
    Flattened f = Flatten(RlmImageBuilder().Pause(static_cast<uint16_t>(c.ms)).str());
    EXPECT_EQ(f.pulses, c.pulses) << c.ms << " ms";
  }
}

TEST(RlmflatTranslation, RomBlockPulsesInOrder) {
  C64RomParams lsb = MarkedRom();
  lsb.pause = 1;
  C64RomParams msb = MarkedRom();  // 3 bits of 0xA1 sent MSb first: 1 0 1, odd parity 1
  msb.endian = 1, msb.usedbits = 3, msb.pilotlen = 0, msb.trailinglen = 0;
  C64RomParams bare = MarkedRom();  // no check bit; pulses below one unit are left out,
  bare.xortype = 0xFF, bare.zero2 = 10, bare.sync1 = 0, bare.finishdata2 = 14;
  bare.pilotwave = 14, bare.trailinglen = 0;  // ... but not in the pilot
  C64RomParams none = MarkedRom();  // last byte sends no bits: the check bit is xortype
  none.usedbits = 0, none.pilotlen = 0, none.trailinglen = 0;
  C64RomParams many = none;  // 10 bits: the byte's 8, then 0 bits; check bit type 2 is always 1
  many.usedbits = 10, many.xortype = 2;
  C64RomParams empty = MarkedRom();
  empty.pause = 2;

  struct Case {
    const char* what;
    C64RomParams p;
    std::string data;
    Pulses pulses;
  } cases[] = {
      {"lsb first, odd parity", lsb, "\x05\x80",
       Cat({{10, 10, 11, 12}, kO, kZ, kO, Times(5, kZ), kO, {40, 41},
            Times(7, kZ), kO, kZ, {50, 51}, {60}, {125}})},
      {"msb first, 3 bits", msb, "\xA1", Cat({{11, 12}, kO, kZ, kO, kO, {50, 51}})},
      {"no check bit, zero pulses", bare, "\x01",
       Cat({{0, 0, 12}, {30, 31}, Times(7, {20}), {50}})},
      {"no bits in the last byte", none, std::string(1, '\xFF'), Cat({{11, 12}, kO, {50, 51}})},
      {"more than 8 bits", many, "\x81", Cat({{11, 12}, kO, Times(6, kZ), kO, kZ, kZ, kO, {50, 51}})},
      {"no data", empty, "", {10, 10, 11, 12, 60, 250}},
  };
  for (const Case& c : cases) {
    Flattened f = Flatten(RlmImageBuilder().C64Rom(c.p, c.data).str());
    EXPECT_EQ(f.run.status, 0) << c.what << f.run.output;
    EXPECT_EQ(f.pulses, c.pulses) << c.what;
  }
}

TEST(RlmflatTranslation, TurboBlockBitsAroundEveryByte) {
  C64TurboParams before;  // one 0 bit before every byte, MSb first
  before.zero = T(20), before.one = T(30), before.additional = 0x01, before.endian = 1;
  before.leadinlen = 2, before.leadinbyte = 0x02, before.usedbits = 2;
  before.trailinglen = 1, before.trailingbyte = 0xFF, before.pause = 2;
  C64TurboParams after = before;  // two 1 bits after every byte, LSb first, no lead-in
  after.additional = 0x0E, after.endian = 0, after.leadinlen = 0, after.trailinglen = 0;
  after.usedbits = 8, after.pause = 0;
  C64TurboParams high_bits = after;  // bits 4-7 are ignored: two 0 bits after
  high_bits.additional = 0xF6;
  C64TurboParams tiny = after;  // a 0 bit shorter than one unit is still a 0 byte
  tiny.additional = 0, tiny.zero = 10, tiny.endian = 1;

  const Pulses lead = {20, 20, 20, 20, 20, 20, 20, 30, 20};
  struct Case {
    const char* what;
    C64TurboParams p;
    std::string data;
    Pulses pulses;
  } cases[] = {
      {"before", before, "\x81\xC0",
       Cat({lead, lead, {20, 30}, Pulses(6, 20), {30}, {20, 30, 30}, {20}, Pulses(8, 30), {250}})},
      {"after", after, "\x01", Cat({{30}, Pulses(7, 20), {30, 30}})},
      {"high bits ignored", high_bits, "\x01", Cat({{30}, Pulses(7, 20), {20, 20}})},
      {"zero bits under one unit", tiny, "\x81", Cat({{30}, Pulses(6, 0), {30}})},
  };
  for (const Case& c : cases) {
    Flattened f = Flatten(RlmImageBuilder().C64Turbo(c.p, c.data).str());
    EXPECT_EQ(f.run.status, 0) << c.what << f.run.output;
    EXPECT_EQ(f.pulses, c.pulses) << c.what;
  }
}

// Long blocks (more than 512 data bytes) are sent from a table of each byte value's pulses:
// every byte value in both bit orders, with and without the check bit and the additional bits,
// against the pulses worked out bit by bit. Pulse fields are T(k), so each pulse is k units.
TEST(RlmflatTranslation, LongBlocksSendEveryByteValueAsShortOnesDo) {
  std::string data;
  for (int i = 0; i < 700; ++i) data += static_cast<char>((i * 37 + i / 256) & 0xFF);
  auto bits = [](uint8_t byte, int count, uint8_t endian) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i)
      v.push_back(endian == 0 ? (byte >> (i % 8)) & 1 : (byte >> (7 - i % 8)) & 1);
    return v;  // beyond 8 bits the byte has been shifted out: 0 bits
  };
  auto pair = [](Pulses& v, int first, int second) {
    if (first != 0) v.push_back(static_cast<uint8_t>(first));
    if (second != 0) v.push_back(static_cast<uint8_t>(second));
  };

  C64RomParams lsb = MarkedRom();
  C64RomParams msb = MarkedRom();  // no check bit, a zero pulse left out of every 0 bit
  msb.endian = 1, msb.xortype = 0xFF, msb.zero2 = 10, msb.usedbits = 5;
  C64RomParams odd = MarkedRom();  // check bit type 2: always a 1 bit
  odd.xortype = 2, odd.endian = 7;
  for (const C64RomParams& p : {lsb, msb, odd}) {
    auto k = [](uint16_t t) { return static_cast<int>(t / 14.21); };
    Pulses expected(p.pilotlen, static_cast<uint8_t>(k(p.pilotwave)));
    pair(expected, k(p.sync1), k(p.sync2));
    for (size_t i = 0; i < data.size(); ++i) {
      const bool last = i + 1 == data.size();
      int ones = 0;
      for (int bit : bits(static_cast<uint8_t>(data[i]), last ? p.usedbits : 8, p.endian)) {
        ones += bit;
        bit ? pair(expected, k(p.one1), k(p.one2)) : pair(expected, k(p.zero1), k(p.zero2));
      }
      if (p.xortype != 0xFF) {
        const bool one = (p.xortype ^ (ones & 1)) != 0;
        one ? pair(expected, k(p.one1), k(p.one2)) : pair(expected, k(p.zero1), k(p.zero2));
      }
      last ? pair(expected, k(p.finishdata1), k(p.finishdata2))
           : pair(expected, k(p.finishbyte1), k(p.finishbyte2));
    }
    expected.insert(expected.end(), p.trailinglen, static_cast<uint8_t>(k(p.trailingwave)));
    Flattened f = Flatten(RlmImageBuilder().C64Rom(p, data).str());
    EXPECT_EQ(f.pulses, expected) << "rom, endian " << int{p.endian} << ", xortype " << int{p.xortype};
  }

  C64TurboParams before;  // two 1 bits before every byte, MSb first
  before.zero = T(20), before.one = T(30), before.additional = 0x0A, before.endian = 1;
  before.leadinlen = 3, before.leadinbyte = 0x35, before.usedbits = 3;
  before.trailinglen = 2, before.trailingbyte = 0xC4, before.pause = 0;
  C64TurboParams after = before;  // three 0 bits after every byte, LSb first
  after.additional = 0x07, after.endian = 0, after.usedbits = 8;
  for (const C64TurboParams& p : {before, after}) {
    Pulses expected;
    auto byte = [&](uint8_t b, int count) {
      const Pulses extra(p.additional & 3, (p.additional & 8) ? 30 : 20);
      if (!(p.additional & 4)) expected.insert(expected.end(), extra.begin(), extra.end());
      for (int bit : bits(b, count, p.endian)) expected.push_back(bit ? 30 : 20);
      if (p.additional & 4) expected.insert(expected.end(), extra.begin(), extra.end());
    };
    for (int i = 0; i < p.leadinlen; ++i) byte(p.leadinbyte, 8);
    for (size_t i = 0; i < data.size(); ++i)
      byte(static_cast<uint8_t>(data[i]), i + 1 == data.size() ? p.usedbits : 8);
    for (int i = 0; i < p.trailinglen; ++i) byte(p.trailingbyte, 8);
    Flattened f = Flatten(RlmImageBuilder().C64Turbo(p, data).str());
    EXPECT_EQ(f.pulses, expected) << "turbo, additional " << int{p.additional};
  }
}

TEST(RlmflatTranslation, HalfPulsesBeyondOneByteBecomeZeroBytes) {
  C64TurboParams p;
  p.leadinlen = 0, p.usedbits = 3, p.endian = 1, p.pause = 0;
  p.zero = 3637;  // 255.9 units: still a byte
  p.one = 3638;   // 256.0 units: one 0 byte, never its low 8 bits
  Flattened f = Flatten(RlmImageBuilder().C64Turbo(p, "\x40").str());
  EXPECT_EQ(f.pulses, (Pulses{255, 0, 255}));
  p.one = 65535;  // 4611 units: one 0 byte of 2550
  f = Flatten(RlmImageBuilder().C64Turbo(p, "\x40").str());
  EXPECT_EQ(f.pulses, (Pulses{255, 0, 255}));
}

// A tape as the ROM loader writes it: 0x6A00 pilot pulses, sync, bytes with odd parity and markers.
TEST(RlmflatTranslation, RomStyleBlocksGiveTheLoaderPulses) {
  const std::string header = "\x03\x01\x08\x00\x10GAME", data = "\xA9\x00\x60";
  C64RomParams rom;  // the builder's defaults are the ROM loader's timings
  rom.pause = 100;
  C64RomParams repeat = rom;
  repeat.pilotlen = 0x4F;
  RlmImageBuilder image;
  image.C64Rom(rom, header).C64Rom(repeat, data).Pause(0);

  const uint8_t s = 43, m = 63, l = 82;  // short, medium, long
  auto block = [&](int pilot, const std::string& bytes) {
    Pulses v(static_cast<size_t>(pilot), s);
    v.insert(v.end(), {l, m});
    for (size_t i = 0; i < bytes.size(); ++i) {
      int ones = 0;
      for (int b = 0; b < 8; ++b) {
        bool one = (static_cast<uint8_t>(bytes[i]) >> b) & 1;
        ones += one;
        v.insert(v.end(), one ? std::initializer_list<uint8_t>{m, s} : std::initializer_list<uint8_t>{s, m});
      }
      if (ones % 2 == 0)
        v.insert(v.end(), {m, s});  // odd parity: a 1 bit
      else
        v.insert(v.end(), {s, m});
      if (i + 1 < bytes.size())
        v.insert(v.end(), {l, m});
      else
        v.insert(v.end(), {l, s});
    }
    // 100 ms: 12500 units, four 0 bytes and one of the 2300 left, also 0.
    v.insert(v.end(), 5, 0);
    return v;
  };
  Flattened f = Flatten(image.str());
  ASSERT_EQ(f.run.status, 0) << f.run.output;
  EXPECT_EQ(f.pulses, Cat({block(0x6A00, header), block(0x4F, data), {0}}));
  EXPECT_NE(f.run.output.find("\nConverted 3 out of 3 blocks\n\n"), std::string::npos);
}

TEST(Rlmflat, WalkCountsAndWarnings) {
  const std::string expected_head = kBanner + "\nRilmar file revision 1.13\n";
  struct Case {
    const char* what;
    std::string image;
    std::string tail;  // what follows "Converting file ...\n"
    Pulses pulses;
  } cases[] = {
      {"no blocks", RlmImageBuilder().str(), "\nConverted 0 out of 0 blocks\n\n", {}},
      {"spectrum data",
       RlmImageBuilder().Standard(1000, WithFlagAndChecksum(0xFF, "ab")).PureTone(2168, 10).str(),
       "\n-- Warning: Some DATA blocks used are NOT IMPLEMENTED YET in this converter!\n"
       "\nConverted 0 out of 2 blocks\n\n",
       {}},
      {"pauses", RlmImageBuilder().Pause(1).Pause(2).Pause(0).str(), "\nConverted 3 out of 3 blocks\n\n",
       {125, 250, 0}},
      {"quiet blocks",
       RlmImageBuilder().Group("g").Pause(1).GroupEnd().Description("d").Message(5, "m")
           .ArchiveInfo({{0, "t"}}).HardwareInfo({{0, 1, 2}}).CustomInfo("POKEs", "x")
           .Block(0x34, std::string(8, '\0')).Block(0x2A, std::string(4, '\0'))
           .Block(0x5A, std::string(9, '\0')).str(),
       "\nConverted 1 out of 11 blocks\n\n", {125}},
      {"all warnings, in order",
       RlmImageBuilder().Unknown(0x18, "").Block(0x23, Le2(1)).Block(0x24, Le2(2)).Block(0x25, "")
           .Block(0x26, Le2(0)).Block(0x27, "").Block(0x28, Le2(1) + Le1(0)).Block(0x40, Le1(0) + Le3(0))
           .Standard(0, "x").Unknown(0x29, "abc").str(),
       "\n-- Warning: Some blocks used are NOT IMPLEMENTED YET in this converter!\n"
       "\n-- Warning: Some DATA blocks used are NOT IMPLEMENTED YET in this converter!\n"
       "\n-- Warning: Some blocks were not recognised!\n"
       "\nConverted 0 out of 10 blocks\n\n",
       {}},
  };
  for (const Case& c : cases) {
    Flattened f = Flatten(c.image);
    EXPECT_EQ(f.run.status, 0) << c.what;
    EXPECT_EQ(f.run.output, expected_head + "\nLoading File (" + std::to_string(c.image.size() - 10) +
                                " bytes) ...\nConverting file ...\n" + c.tail)
        << c.what;
    EXPECT_EQ(f.pulses, c.pulses) << c.what;
  }
}

TEST(Rlmflat, HeaderRevisions) {
  struct Case {
    int major, minor;
    std::string expected;
  } cases[] = {
      {1, 0, "\nRilmar file revision 1.00\n\nLoading"},
      {1, 14, "\nRilmar file revision 1.14\n\n-- Warning: Some of the data might not be properly recognised!\n\nLoading"},
      {2, 0, "\nRilmar file revision 2.00\n\n-- Warning: Some blocks may not be recognised and used!\n\nLoading"},
      {0, 99, "\nRilmar file revision 0.99\n\n-- Error: Development versions of Rilmar format are not supported!\n"},
  };
  for (const Case& c : cases) {
    Flattened f = Flatten(RlmImageBuilder(c.major, c.minor, 0).Pause(1).str());
    EXPECT_EQ(f.run.output.substr(0, kBanner.size() + c.expected.size()), kBanner + c.expected);
    EXPECT_EQ(f.run.status, c.major == 0 ? 1 : 0);
  }
}

TEST(Rlmflat, DamagedImages) {
  const std::string corrupt = "\n-- Error: Input file corrupt or in a wrong format!\n";
  std::string rom = RlmImageBuilder().C64Rom(MarkedRom(), "\x05\x80").str().substr(10);
  std::string turbo = RlmImageBuilder().C64Turbo(C64TurboParams{}, "\x05").str().substr(10);
  struct Case {
    const char* what;
    std::string image;
    int status;
    Pulses pulses;
  } cases[] = {
      {"short file", "Rilmar!", 1, {}},
      {"wrong magic", "Rilmaz!\x1A\x01\x0D", 1, {}},
      // The data of the block 0x16 reaches past the image: what came before is kept.
      {"rom data cut", RlmImageBuilder().Pause(1).Raw(rom.substr(0, rom.size() - 1)).str(), 1, {125}},
      {"rom fields cut", RlmImageBuilder().Pause(1).Raw(rom.substr(0, 20)).str(), 1, {125}},
      {"turbo data cut", RlmImageBuilder().Pause(2).Raw(turbo.substr(0, turbo.size() - 1)).str(), 1, {250}},
      {"pause cut", RlmImageBuilder().Pause(1).Raw("\x20\x01").str(), 1, {125}},
      // A stepped-over block that reaches past the end is the last one walked; the TAP file
      // is written but known incomplete (status 2).
      {"stepped block cut", RlmImageBuilder().Pause(1).Raw("\x10\x00\x00\xFF\x00").str(), 2, {125}},
  };
  for (const Case& c : cases) {
    Flattened f = Flatten(c.image);
    EXPECT_EQ(f.run.status, c.status) << c.what;
    if (c.status == 1) {
      EXPECT_NE(f.run.output.find(corrupt), std::string::npos) << c.what << f.run.output;
    } else {
      EXPECT_NE(f.run.output.find("\nConverted 1 out of 2 blocks\n"), std::string::npos) << f.run.output;
    }
    EXPECT_EQ(f.pulses, c.pulses) << c.what;
  }
}

TEST(Rlmflat, CommandLineAndNames) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("my tapes.v1"));
  std::string image = RlmImageBuilder().Pause(1).str();
  WriteFileBytes(dir.File("A.RLM"), image);
  WriteFileBytes(dir.File("my tapes.v1/side a.rlm"), image);
  WriteFileBytes(dir.File("A.tmp"), "not ours");  // a file at a name temporary files once had

  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: a normal run
    std::string out;
  } cases[] = {
      {{"A.RLM"}, "", "A.tap"},
      {{"A.RLM", "B.TAP"}, "", "B.TAP"},
      {{"A.RLM", "C.tmp"}, "", "C.tmp"},
      {{dir.File("my tapes.v1/side a.rlm")}, "", "my tapes.v1/side a.tap"},
      {{dir.File("my tapes.v1/side a.rlm"), dir.File("my tapes.v1/x.y z.tap")}, "", "my tapes.v1/x.y z.tap"},
      {{"/x", "A.RLM"}, "Invalid Option /x !", ""},
      {{"A.RLM", "/tap"}, "Invalid Option /tap !", ""},
      {{"A.RLM", "B", "C"}, "Too Many files on command line!", ""},
      {{"none.rlm"}, "Input file not found!", ""},
      {{"my tapes.v1", "D.TAP"}, "Input file not found!", ""},
      {{"A.RLM", "A.RLM"}, "Output file A.RLM is the input file!", ""},
      {{"A.RLM", "nodir/B.TAP"}, "Could not create file nodir/B.TAP !", ""},
  };
  for (const Case& c : cases) {
    ProgramResult r = RunProgram("rlmflat", c.args, "", dir.path());
    if (c.error.empty()) {
      EXPECT_EQ(r.status, 0) << r.output;
      EXPECT_EQ(TapPulses(ReadFileBytes(dir.File(c.out))), Pulses{125}) << c.out;
    } else {
      EXPECT_EQ(r.status, 1) << c.args[0];
      EXPECT_NE(r.output.find("\n-- Error: " + c.error + "\n"), std::string::npos) << r.output;
    }
  }
  EXPECT_EQ(ReadFileBytes(dir.File("A.RLM")), image);
  EXPECT_EQ(ReadFileBytes(dir.File("A.tmp")), "not ours");
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"A.RLM", "A.tap", "A.tmp", "B.TAP", "C.tmp", "my tapes.v1"}));
  EXPECT_EQ(Entries(dir.File("my tapes.v1")), (std::set<std::string>{"side a.rlm", "side a.tap", "x.y z.tap"}));
  ProgramResult r = RunProgram("rlmflat", {}, "", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, kBanner + "\nUsage: RLMFLAT FILE.RLM [OUTPUT.TAP]\n\n"
                                "       Switches:  /y        Yes: replace an existing output file\n"
                                "\nExit status: 0 complete, 1 error (no file changed), 2 written but incomplete\n");
}
