// "/auto": blocks of several loaders on one tape, found without loader switches, against the
// same blocks decoded one segment at a time with the right switches.
#include "rlmgrab/auto_scan.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "grab_harness.h"
#include "rlmgrab/auto_families.h"
#include "rlmgrab/loader_table.h"

using namespace grabtest;
using rlmgrab::Grab;

namespace {

const TurboFormat kStt{852, 1192, true};
const TurboFormat kFast{1022, 1846, true};
const TurboFormat kJoe{1364, 2016, false};
const TurboFormat kNova{1022, 2444, false};

// Waves of random lengths between 300 and 3300 T-states, `seconds` long.
C64Tape Noise(double seconds, uint32_t seed) {
  C64Tape t;
  double total = 0;
  while (total < seconds * 3500000) {
    seed = seed * 1103515245u + 12345u;
    const double w = 300 + (seed >> 16) % 3000;
    t.Wave(w);
    total += w;
  }
  return t;
}

// One stretch of the tape and the switches that decode it alone.
struct Segment {
  const char* name;
  C64Tape tape;
  std::function<void(Grab&)> select;
};

std::vector<Segment> Segments(bool bad_rom) {
  std::vector<Segment> s;
  C64Tape rom;
  const Bytes payload = Payload(60, 3);
  rom.RomCopy(RomHeaderBytes(true, 1, 0x0801, 0x0801 + 60, "BOOT"), 3000, 0);
  rom.RomCopy(RomHeaderBytes(false, 1, 0x0801, 0x0801 + 60, "BOOT"), 300, 79);
  rom.Gap(0.4 * 3500000);
  RomFaults faults;
  if (bad_rom) faults.bad_check_bit_at = 20;
  rom.RomCopy(RomDataBytes(true, payload), 3000, 0, faults);
  rom.RomCopy(RomDataBytes(false, payload), 300, 79);
  s.push_back({"ROM", rom, [](Grab& g) { g.chosen[rlmgrab::kRom] = 4; }});

  const Bytes countdown = {8, 7, 6, 5, 4, 3, 2, 1};
  const Bytes sttHead = Cat({{0x09}, countdown, {0x01}, Le16(0x0801), Le16(0x0828), {0x00},
                             Text("TURBO GAME", 16), {0x00}});
  const Bytes sttData = Cat({{0x09}, countdown, {0x00}, Payload(40, 3)});
  C64Tape stt;
  stt.TurboBlock(kStt, 0x02, 60, sttHead).Gap(0.5 * 3500000).TurboBlock(kStt, 0x02, 60, sttData);
  s.push_back({"Standard Turbo Tape", stt, [](Grab& g) { Select(g, {rlmgrab::kStt}); }});

  C64Tape fast;
  fast.TurboBlock(kFast, 0x40, 40, Cat({{0x5A}, Le16(0x1000), Le16(0x101F), Payload(32, 5)}));
  s.push_back({"180", fast, [](Grab& g) { Select(g, {rlmgrab::k180}); }});

  // Zoids: its block has the Standard Turbo Tape lead-in and hands over to a 180 block.
  const Bytes zoids = Cat({{0x09}, countdown, {0x05}, Le16(0x1000), Le16(0x1030), Payload(48, 4)});
  C64Tape zoi;
  zoi.TurboBlock(kStt, 0x02, 30, zoids).Gap(0.75 * 3500000);
  zoi.TurboBlock(kFast, 0x40, 30, Cat({{0x5A}, Le16(0x2000), Le16(0x2017), Payload(24, 6)}));
  s.push_back({"Zoids, then 180", zoi,
               [](Grab& g) { Select(g, {rlmgrab::kZoids, rlmgrab::k180}); }});

  C64Tape joe;
  joe.TurboBlock(kJoe, 0xA0, 30, Cat({{0x0A}, {9, 8, 7, 6, 5, 4, 3, 2, 1}, Le16(0x1000),
                                       Le16(0), {0x33, 0x00}}));
  s.push_back({"Players", joe, [](Grab& g) { Select(g, {rlmgrab::kPlayers}); }});

  // NovaLoad: a named file of 300 bytes in two chunks with running sums.
  Bytes novaHead = {5, 'L', 'E', 'V', 'E', 'L', 1, 2, 3, 4};
  novaHead = Cat({novaHead, Le16(300 + 256)});
  uint32_t sum = 0;
  for (uint8_t b : novaHead) sum += b;
  Bytes nova = Cat({{0x80, 0xAA}, novaHead});
  for (int left = 300; left > 0; left -= 256) {
    nova.push_back(static_cast<uint8_t>(sum));
    sum += static_cast<uint8_t>(sum);
    for (int i = 0; i < std::min(left, 256); ++i) {
      nova.push_back(static_cast<uint8_t>(left + i * 29));
      sum += nova.back();
    }
  }
  nova.push_back(static_cast<uint8_t>(sum));
  C64Tape nv;
  nv.TurboBlock(kNova, 0x00, 130, nova).TurboBytes(kNova, Bytes(20, 0x00));
  s.push_back({"NovaLoad", nv, [](Grab& g) { Select(g, {rlmgrab::kNova}); }});

  // Ocean type 1: two sub-blocks of 256 bytes and the closing one.
  const Bytes ocean = Cat({{0x80, 0x01, 0x05}, Payload(256, 1), {0x01, 0x06}, Payload(256, 2),
                           {0x01, 0x00}});
  C64Tape oc;
  oc.TurboBlock(kNova, 0x00, 400, ocean).Wave(1022, 320);
  s.push_back({"Ocean type 1", oc, [](Grab& g) { Select(g, {rlmgrab::kOcean}); }});

  // Mastertronic: a chain whose sub-blocks change its bit order and add bits, the last after a
  // lead-in of its own. It lies amid the others: its chain ends where the next block begins.
  const TurboFormat leadin1{1022, 1846, true, 1}, msb1{1078, 2330, true, 1};
  const TurboFormat lsb1{1078, 2330, false, 1}, lsb2{1078, 2330, false, 2};
  const TurboFormat leadin2{1022, 1846, false, 2};
  C64Tape mast;
  mast.TurboBlock(leadin1, 0x00, 30, {0x16});
  mast.TurboBytes(msb1, Cat({Be16(0x0349), Be16(0x0347), {0x66}, {0x77}}));
  mast.TurboBytes(lsb1, Cat({Be16(0x034D), Be16(0x034B), {0x0A}, {0x55}}));
  mast.TurboBytes(lsb2, Cat({Be16(0x03BC), Be16(0x03BB), {0x00}}));
  mast.Gap(0.5 * 3500000).TurboBlock(leadin2, 0x00, 20, {0x16});
  mast.TurboBytes(lsb2, Cat({Be16(0x1010), Be16(0x1000), Payload(16, 3)}));
  s.insert(s.begin() + 3,
           {"Mastertronic", mast, [](Grab& g) { Select(g, {rlmgrab::kMastertronic}); }});
  return s;
}

Decoded ConvertAutoTape(const C64Tape& tape, int rate) {
  Grab g;
  g.auto_scan = true;
  return Convert(g, tape, rate, rlmgrab::ConvertAuto);
}

// A report line without its pause.
std::string NoPause(const std::string& line) { return line.substr(0, line.find("Pa:")); }

// The image block with its pause field cleared.
Bytes NoPause(const ImageBlock& b) {
  Bytes body = b.body;
  const size_t at = b.id == 0x16 ? 0x23 : b.id == 0x17 ? 0x11 : body.size();
  if (at + 2 <= body.size()) body[at] = body[at + 1] = 0;
  return body;
}

// Bytes that a loader reading the other bit order takes for `b`.
Bytes Reversed(const Bytes& b) {
  Bytes out;
  for (uint8_t v : b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((v >> i) & 1) << (7 - i)));
    out.push_back(r);
  }
  return out;
}

// A Players block after its chain's first: its header (end address, length), a spare byte, the
// content (filling memory downwards from the end address) and the check byte.
Bytes JoeBlock(int blockend, const Bytes& content, bool bad_sum = false) {
  uint8_t sum = 0;
  for (size_t j = 1; j <= content.size(); ++j)
    sum ^= static_cast<uint8_t>(content[j - 1] ^ static_cast<uint8_t>(blockend + 1 - j));
  if (bad_sum) sum ^= 0x5A;
  return Cat({Le16(blockend), Le16(static_cast<int>(content.size())), {0x00}, content, {sum}});
}

// A Players chain: its first block, three more and the end mark. The second carries a whole 180
// block (lead-in, sync, addresses, data and a passing check) in the other bit order, and the
// third fails its own check: every block of the chain is still the chain's, and the 180 reading
// inside it is no block of the tape.
Segment PlayersWithFalseBlock() {
  const Bytes inner = Cat({Bytes(8, 0x40), {0x5A}, Le16(0x2000), Le16(0x200F), Payload(16, 9)});
  const Bytes content2 = Cat({Payload(6, 1), Reversed(inner), Payload(8, 2)});
  C64Tape joe;
  joe.TurboBlock(kJoe, 0xA0, 30, Cat({{0x0A}, {9, 8, 7, 6, 5, 4, 3, 2, 1}, Le16(0x1000),
                                       Le16(0), {0x33, 0x00}}));
  joe.TurboBytes(kJoe, Cat({JoeBlock(0x4000, Payload(24, 4)), JoeBlock(0x5000, content2),
                            JoeBlock(0x6000, Payload(20, 7), true), Le16(0), Le16(0), {0, 0}}));
  return {"Players, a 180 block inside", joe, [](Grab& g) { Select(g, {rlmgrab::kPlayers}); }};
}

// A Standard Turbo Tape header whose addresses are `length` apart, then (with `data_block`) its
// data block; a Zoids reading of the header takes that many bytes after the addresses.
Segment SttPair(int length, bool data_block = true) {
  const Bytes countdown = {8, 7, 6, 5, 4, 3, 2, 1};
  const Bytes head = Cat({{0x09}, countdown, {0x01}, Le16(0x0801), Le16(0x0801 + length),
                          {0x00}, Text("SHORT", 16), {0x00}});
  const Bytes data = Cat({{0x09}, countdown, {0x00}, Payload(length + 1, 8)});
  C64Tape stt;
  stt.TurboBlock(kStt, 0x02, 60, head);
  if (data_block) stt.Gap(0.3 * 3500000).TurboBlock(kStt, 0x02, 60, data);
  return {"Standard Turbo Tape pair", stt, [](Grab& g) { Select(g, {rlmgrab::kStt}); }};
}

// A Zoids block laid out as such a header, its addresses 18 apart, but whose name bytes are no
// text: it stays a Zoids block.
Segment ZoidsWithBinaryName() {
  const Bytes countdown = {8, 7, 6, 5, 4, 3, 2, 1};
  Bytes name;
  for (int i = 0; i < 16; ++i) name.push_back(static_cast<uint8_t>(i * 17 + 3));
  const Bytes block =
      Cat({{0x09}, countdown, {0x01}, Le16(0x0801), Le16(0x0801 + 18), {0x00}, name, {0x00}});
  C64Tape zoi;
  zoi.TurboBlock(kStt, 0x02, 60, block);
  return {"Zoids block with a name of no text", zoi, [](Grab& g) { Select(g, {rlmgrab::kZoids}); }};
}

// An Ocean type 1 block that ends without its trailer tone.
Segment OceanNoTrailer() {
  const Bytes ocean = Cat({{0x80, 0x01, 0x05}, Payload(256, 5), {0x01, 0x00}});
  C64Tape oc;
  oc.TurboBlock(kNova, 0x00, 400, ocean);
  return {"Ocean type 1 without trailer", oc, [](Grab& g) { Select(g, {rlmgrab::kOcean}); }};
}

// A Mastertronic chain whose last sub-block announces a lead-in that never comes, and a 180
// block whose data hold, to a Mastertronic search, that lead-in and its sync byte: the chain
// reads one more sub-block from inside the 180 block, where the right switches see the 180
// block alone.
std::vector<Segment> MastertronicIntoTurbo() {
  const TurboFormat leadin1{1022, 1846, true, 1}, msb1{1078, 2330, true, 1};
  const TurboFormat lsb1{1078, 2330, false, 1};
  C64Tape mast;
  mast.TurboBlock(leadin1, 0x00, 30, {0x16});
  mast.TurboBytes(msb1, Cat({Be16(0x0349), Be16(0x0347), {0x66}, {0x77}}));
  mast.TurboBytes(lsb1, Cat({Be16(0x03BC), Be16(0x03BB), {0x00}}));
  // An additional 1 bit, the lead-in byte 0x00; an additional 1 bit, the sync byte 0x16 least
  // significant bit first; in the bits of 180 bytes.
  const Bytes lure = {0x80, 0x5A, 0x00};
  const Bytes data = Cat({Payload(6, 2), lure, Payload(12, 3)});
  const Bytes fast = Cat({{0x5A}, Le16(0x1111), Le16(0x1111 + static_cast<int>(data.size())),
                          data, {XorOf(data)}});
  C64Tape t180;
  t180.TurboBlock(kFast, 0x40, 40, fast);
  return {{"Mastertronic, lead-in announced", mast,
           [](Grab& g) { Select(g, {rlmgrab::kMastertronic}); }},
          {"180 with a Mastertronic lead-in inside", t180,
           [](Grab& g) { Select(g, {rlmgrab::k180}); }}};
}

// One mixed tape: its segments and the gap before each (seconds), or noise between gaps.
struct MixedTape {
  const char* name;
  std::vector<Segment> segments;
  double gap;
  bool noise;
};

// Converts `mixed` with /auto and expects the lines and blocks the right switches give for each
// of its segments alone.
void ExpectSwitchesResult(const MixedTape& mixed, int rate) {
  C64Tape tape;
  std::vector<std::string> want_lines;
  std::vector<Bytes> want_blocks;
  int32_t want_decoded = 0;
  uint32_t seed = 7;
  for (const Segment& s : mixed.segments) {
    if (mixed.noise) {
      tape.Gap(0.8 * 3500000).Append(Noise(0.3, seed++)).Gap(0.6 * 3500000);
    } else {
      tape.Gap(mixed.gap * 3500000);
    }
    tape.Append(s.tape);
    C64Tape alone;
    // The gap after the segment ends in a few waves, as it does on the mixed tape: in a
    // sound file a trailer's last wave is only whole when signal follows the gap.
    alone.Gap(0.5 * 3500000).Append(s.tape).Gap(0.8 * 3500000).Wave(3000, 4);
    Grab g;
    s.select(g);
    const Decoded d = Convert(g, alone, rate);
    ASSERT_GT(d.decoded, 0) << s.name;
    want_decoded += d.decoded;
    // A Mastertronic chain counts every sub-block but has one line.
    for (const std::string& line : Lines(d.out))
      if (!line.empty()) want_lines.push_back(NoPause(line));
    for (const ImageBlock& b : d.blocks) want_blocks.push_back(NoPause(b));
  }
  tape.Gap(0.5 * 3500000).Append(Noise(1.5, 99)).Gap(0.5 * 3500000);
  const Decoded d = ConvertAutoTape(tape, rate);
  EXPECT_EQ(d.decoded, want_decoded) << d.out;
  const std::vector<std::string> lines = Lines(d.out);
  ASSERT_GT(lines.size(), want_lines.size()) << d.out;
  for (size_t i = 0; i < want_lines.size(); ++i)
    EXPECT_EQ(NoPause(lines[i]), want_lines[i]) << i << d.out;
  ASSERT_EQ(d.blocks.size(), want_blocks.size()) << d.out;
  for (size_t i = 0; i < want_blocks.size(); ++i)
    EXPECT_EQ(NoPause(d.blocks[i]), want_blocks[i]) << i;
  // The closing noise is the only undecoded signal longer than a second.
  EXPECT_NE(d.out.find("Undecoded signal at "), std::string::npos) << d.out;
  EXPECT_EQ(d.out.find("Undecoded signal at "), d.out.rfind("Undecoded signal at ")) << d.out;
}

}  // namespace

TEST(AutoScan, MixedTapesGiveTheBlocksOfTheRightSwitches) {
  // ROM, Standard Turbo Tape, 180, Mastertronic, Zoids then 180, Players, NovaLoad, Ocean.
  const std::vector<Segment> all = Segments(false);
  const std::vector<MixedTape> tapes = {
      {"every loader amid noise", all, 0, true},
      {"every loader amid noise, bad ROM check bit", Segments(true), 0, true},
      {"false block inside a chain that fails a check",
       {all[0], all[1], PlayersWithFalseBlock()}, 0, true},
      {"header that a Zoids reading takes whole",
       {SttPair(18), SttPair(12), SttPair(18, false)}, 0, true},
      {"Zoids block that reads as a header of no text", {SttPair(12), ZoidsWithBinaryName()}, 0,
       true},
      {"chain reading on into the next loader's block", MastertronicIntoTurbo(), 0.2, false},
      {"every loader, 0.2 s gaps", all, 0.2, false},
      {"every loader, 2 s gaps", all, 2.0, false},
      {"chains straight before other loaders, 0.2 s gaps",
       {OceanNoTrailer(), all[1], all[3], all[2], all[6], all[5], all[2], all[7], all[4]}, 0.2,
       false},
  };
  for (const MixedTape& mixed : tapes) {
    for (const int rate : {0, 44100}) {
      SCOPED_TRACE(std::string(mixed.name) + (rate ? ", VOC " + std::to_string(rate) : ", TAP"));
      ExpectSwitchesResult(mixed, rate);
    }
  }
}

TEST(AutoScan, ChosenFamiliesScanOnlyTheSwitchedLoaders) {
  // Every segment's blocks on one TAP; with a segment's switches, a scan of the chosen families
  // finds blocks of those loaders only, and the ones a scan of every family finds of them.
  const std::vector<Segment> all = Segments(false);
  C64Tape tape;
  for (const Segment& s : all) tape.Gap(0.5 * 3500000).Append(s.tape);
  tape.Gap(0.5 * 3500000);
  for (const Segment& s : all) {
    SCOPED_TRACE(s.name);
    auto load = [&](Grab& g) {
      s.select(g);
      g.tap = 1;
      g.raw = tape.ToTapPulses(g.zero);
      g.rawlen = static_cast<int32_t>(g.raw.size());
    };
    Grab g, every_run;
    load(g);
    load(every_run);
    std::vector<int32_t> chosen;
    for (int32_t i = 0; i < rlmgrab::kLoaderCount; ++i)
      if (g.chosen[rlmgrab::Loaders()[i].type] != 0) chosen.push_back(rlmgrab::Loaders()[i].type);
    const rlmgrab::FamilyBlocks some = rlmgrab::ScanFamilies(g, rlmgrab::Families::kChosen);
    const rlmgrab::FamilyBlocks every = rlmgrab::ScanFamilies(every_run, rlmgrab::Families::kEvery);
    std::vector<std::pair<int32_t, int32_t>> want, got;
    for (const rlmgrab::Found& f : every.found) {
      const bool switched = std::find(chosen.begin(), chosen.end(), f.type) != chosen.end();
      // An Ocean switch picks one of its three types.
      if (switched && (f.type != rlmgrab::kOcean || f.setting == g.chosen[rlmgrab::kOcean]))
        want.push_back({f.type, f.start});
    }
    for (const rlmgrab::Found& f : some.found) got.push_back({f.type, f.start});
    EXPECT_FALSE(got.empty());
    EXPECT_EQ(got, want);
  }
}
