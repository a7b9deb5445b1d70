/*
 * Generates benchmark inputs in memory as byte strings; equal arguments give equal bytes because
 * the generators start from fixed values. Cassettes begin as a C64Tape from Segment, which becomes
 * pulse bytes for a TAP or samples for a VOC, while LargeImage begins with RlmImageBuilder blocks.
 * RepeatTo then appends whole copies of that segment, so a file can run past the size asked for.
 * File headers stay outside the repeated part. ManyBlocksImage repeats nothing and numbers its
 * blocks instead.
 */
#include "bench/bench_inputs.h"

#include <algorithm>
#include <stdexcept>

#include "support/c64_tape_encoder.h"
#include "support/rlm_image_builder.h"
#include "support/tap_builder.h"
#include "support/voc_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes n - 1 bytes from a xorshift generator and appends XorOf of them, so Payload(1500, 0) is
// 1499 data bytes and one check byte. The generator's state must not be zero, or it would yield
// zeros for ever. Writing i + 1 < n keeps n = 0 from wrapping round; one byte still comes back
// then.
Bytes Payload(size_t n, int seed) {
  Bytes b;
  uint32_t x = 2463534242u + static_cast<uint32_t>(seed);
  for (size_t i = 0; i + 1 < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b.push_back(static_cast<uint8_t>(x));
  }
  b.push_back(XorOf(b));
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Low byte first: 0x0801 becomes 01 08. Bits above the lower 16 are dropped.
Bytes Le16(int v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

Bytes Text(const std::string& s, size_t n) {
  Bytes b(s.begin(), s.end());
  b.resize(n, ' ');
  return b;
}

const TurboFormat kStt{852, 1192, true};
const TurboFormat kFast{1022, 1846, true};
const TurboFormat kKettle{768, 1052, true};
const TurboFormat kRain{1534, 2018, true};
constexpr double kSecond = 3500000;

Bytes KettleRecord(size_t n, int seed) {
  Bytes b{0x64};
  // The counter is an int because a uint8_t would wrap from 0xFF to 0 and never end the loop.
  for (int v = 0x65; v <= 0xFF; ++v) b.push_back(static_cast<uint8_t>(v));
  // {0x07} is a list of one byte, while Bytes(6, 0x22) in parentheses is six bytes of 0x22. For n
  // = 6000 the second word is 0x5000 + 6000 = 0x6770, stored as 70 67.
  return Cat({b, {0x07}, Le16(0x5000), Le16(static_cast<int>(0x5000 + n)), Bytes(6, 0x22), Payload(n, seed)});
}

// One segment of a cassette of the family: a few blocks, about a minute of tape.
C64Tape Segment(const std::string& family) {
  C64Tape t;
  t.Gap(0.5 * kSecond);
  if (family == "rom") {
    for (int i = 0; i < 2; ++i) {
      t.RomCopy(RomHeaderBytes(true, 1, 0x0801, 0x2000, "BENCH"), 2000, 0).Gap(0.3 * kSecond);
      t.RomCopy(RomHeaderBytes(false, 1, 0x0801, 0x2000, "BENCH"), 79, 79).Gap(0.5 * kSecond);
      // Both copies take seed i, so the second carries the same data as the first.
      t.RomCopy(RomDataBytes(true, Payload(1500, i)), 2000, 0).Gap(0.3 * kSecond);
      t.RomCopy(RomDataBytes(false, Payload(1500, i)), 79, 79).Gap(1.0 * kSecond);
    }
  } else if (family == "stt") {
    for (int i = 0; i < 4; ++i) {
      const Bytes countdown{9, 8, 7, 6, 5, 4, 3, 2, 1};
      t.TurboBlock(kStt, 0x02, 256, Cat({countdown, {0x01}, Le16(0x0801), Le16(0x2801), {0x00},
                                         Text("BENCH", 16), {0x00}}))
          .Gap(0.5 * kSecond);
      t.TurboBlock(kStt, 0x02, 256, Cat({countdown, {0x00}, Payload(8192, i)})).Gap(1.0 * kSecond);
    }
  } else if (family == "180") {
    // The second address is inclusive: 0x1000 + 8191 = 0x2FFF, which spans the 8192 bytes of the
    // payload.
    for (int i = 0; i < 4; ++i)
      t.TurboBlock(kFast, 0x40, 256, Cat({{0x5A}, Le16(0x1000), Le16(0x1000 + 8191), Payload(8192, i)}))
          .Gap(1.0 * kSecond);
  } else if (family == "kettle" || family == "rainbird") {
    // The two families share the record layout and differ here only in the turbo format.
    const bool kettle = family == "kettle";
    for (int i = 0; i < 4; ++i)
      t.TurboBlock(kettle ? kKettle : kRain, 0x63, 256, KettleRecord(6000, i)).Gap(1.0 * kSecond);
  } else {
    // The names tested above must match those in LoaderFamilies; one added only there ends up
    // here.
    throw std::invalid_argument("unknown loader family " + family);
  }
  return t;
}

// Appends whole segments until out, with whatever it already held, has at least `bytes` bytes: a
// 300-byte segment and a target of 1000 give 1200. The segment must not be empty, or the loop
// would never end.
template <typename T>
void RepeatTo(std::string& out, const T& segment, size_t bytes) {
  while (out.size() < bytes) out.append(segment.begin(), segment.end());
}

}  // namespace

// The order matters: the decoding benchmark picks families by index, 0 to 4.
const std::vector<LoaderFamily>& LoaderFamilies() {
  static const std::vector<LoaderFamily> families = {
      {"rom", {"/rom", "1000000"}},
      {"stt", {"/stt", "/rom", "0"}},
      {"180", {"/180", "/rom", "0"}},
      {"kettle", {"/ket", "/rom", "0"}},
      {"rainbird", {"/rain", "/rom", "0"}},
  };
  return families;
}

std::string CassetteTap(const std::string& family, size_t bytes, size_t* waves) {
  const C64Tape segment = Segment(family);
  const Bytes pulses = segment.ToTapPulses();
  std::string body;
  // The 20 header bytes count towards the size; the test keeps a smaller request from wrapping
  // round to a huge one.
  RepeatTo(body, pulses, bytes > 20 ? bytes - 20 : 0);
  // The division is exact because the body holds only whole copies.
  if (waves) *waves = body.size() / pulses.size() * segment.waves().size();
  std::string file = TapFileBytes({});
  // The header was made for no pulses, so its length field at offset 16 is overwritten with the
  // real size, which must fit in 32 bits.
  file.replace(16, 4, Le4(static_cast<uint32_t>(body.size())));
  return file + body;
}

std::string CassetteVoc(const std::string& family, size_t bytes, int rate, size_t* waves) {
  const C64Tape segment = Segment(family);
  const Bytes samples = segment.ToSamples(rate);
  std::string all;
  RepeatTo(all, samples, bytes);
  if (waves) *waves = all.size() / samples.size() * segment.waves().size();
  // Sound blocks hold at most 16 MB each: the first carries the rate, the others continue.
  constexpr size_t kChunk = 0xFFFFFF - 12;
  VocBuilder voc;
  // The 12 bytes kept free are the format fields of a type 9 block, which count towards its 24-bit
  // length. A request for 32 << 20 samples fills two chunks of 16777203 and leaves at least 26 for
  // a third.
  for (size_t at = 0; at < all.size(); at += kChunk) {
    const Bytes part(all.begin() + at, all.begin() + std::min(all.size(), at + kChunk));
    if (at == 0) voc.Sound9(rate, part);
    else voc.Sound2(part);
  }
  voc.Terminator();
  return voc.Bytes();
}

std::string PulseTap(size_t bytes) {
  Bytes pulses;
  uint32_t x = 88172645u;
  // One segment is 1 MB, with a 0 as each 4096th byte. Asking for 4 << 20 bytes therefore gives
  // four copies plus the header, 4194324 bytes.
  for (size_t i = 0; i < 1 << 20; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    pulses.push_back(i % 4096 == 4095 ? 0 : static_cast<uint8_t>(x & 1 ? 0x42 : (x & 2 ? 0x30 : 0x56)));
  }
  std::string body;
  RepeatTo(body, pulses, bytes > 20 ? bytes - 20 : 0);
  std::string file = TapFileBytes({});
  file.replace(16, 4, Le4(static_cast<uint32_t>(body.size())));
  return file + body;
}

std::string LargeImage(const std::string& kind, size_t bytes) {
  RlmImageBuilder header;
  std::string image = header.str();
  RlmImageBuilder blocks;
  C64RomParams rom;
  rom.pilotlen = 4000;
  rom.trailinglen = 40;
  rom.pause = 300;
  C64TurboParams turbo;
  turbo.leadinlen = 256;
  turbo.pause = 300;
  const Bytes data = Payload(4096, 1);
  const std::string d(data.begin(), data.end());
  if (kind == "data") {
    blocks.Standard(500, WithFlagAndChecksum(0xFF, d)).C64Rom(rom, d).C64Turbo(turbo, d).Pause(200);
  } else if (kind == "c64") {
    blocks.C64Rom(rom, d).Pause(100).C64Turbo(turbo, d).Pause(200);
  } else if (kind == "direct") {
    // A sampled tape signal: runs of 3 to 12 equal samples, one bit each, first bit highest.
    std::string samples(4096, '\0');
    uint32_t x = 12345u;
    bool high = false;
    // Each bit is one sample, so bit 10 is mask 0x20 of byte 1. The string starts as zeros and
    // only high runs are written; the last run is cut at the end of the buffer.
    for (size_t bit = 0; bit < samples.size() * 8;) {
      x = x * 1103515245u + 12345u;
      for (uint32_t n = 3 + (x >> 16) % 10; n > 0 && bit < samples.size() * 8; --n, ++bit)
        if (high) samples[bit / 8] = static_cast<char>(samples[bit / 8] | (0x80 >> (bit % 8)));
      high = !high;
    }
    // 0x15: T-states per sample, pause, bits in the last byte, length, samples.
    std::string body = Le2(159) + Le2(10) + Le1(8) + Le3(static_cast<uint32_t>(samples.size())) + samples;
    blocks.Block(0x15, body);
  } else {
    throw std::invalid_argument("unknown image kind " + kind);
  }
  // The builder's output starts with a 10-byte file header, which must appear only once, so it is
  // cut off before the blocks are repeated.
  const std::string segment = blocks.str().substr(10);
  RepeatTo(image, segment, bytes);
  return image;
}

std::string ManyBlocksImage(int blocks) {
  RlmImageBuilder b;
  C64RomParams rom;
  rom.pilotlen = 100;
  C64TurboParams turbo;
  int n = 0;
  while (n < blocks) {
    b.Group("group " + std::to_string(n));
    b.Standard(100, ZxHeaderData(0, "NAME" + std::to_string(n), 40));
    b.Standard(100, WithFlagAndChecksum(0xFF, std::string(40, 'x')));
    b.GroupEnd();
    b.PureTone(2168, 100).Pause(10);
    b.C64Rom(rom, "\x89\x88\x87\x86\x85\x84\x83\x82\x81\x01\x02\x03");
    b.C64Turbo(turbo, "\x09\x08\x07\x06\x05\x04\x03\x02\x01\x01");
    b.Description("description " + std::to_string(n));
    b.ArchiveInfo({{0, "Title"}, {1, "Publisher"}, {2, "Author"}});
    b.HardwareInfo({{0, 1, 0}, {0, 0x0A, 1}});
    // Must equal the number of blocks added per pass. The total is rounded up to a multiple of 11:
    // asking for 20000 gives 20009.
    n += 11;
  }
  return b.str();
}
