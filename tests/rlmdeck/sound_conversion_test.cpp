// Sample-exact conversions of rlmdeck: small images with every signal block type, converted to
// VOC and compared run by run with the signal computed from the timing rules.
#include <gtest/gtest.h>

#include <functional>

#include "support/rlm_image_builder.h"
#include "support/run_program.h"
#include "support/voc_runs.h"

namespace {

constexpr int kLo = 0x10;
constexpr int kHi = 0xF0;

// Samples of `tstates` T-states at `freq` Hz, rounded to the nearest sample.
int Samples(int freq, int tstates) { return static_cast<int>(tstates * (freq / 3500000.0) + 0.5); }
// Samples of a pause of `ms` milliseconds, truncated.
int PauseSamples(int freq, int ms) { return static_cast<int>(static_cast<double>(ms) * freq / 1000.0); }

struct Conversion {
  ProgramResult result;
  std::vector<VocRun> runs;
  int freq = 0;
};

// Converts `image` with "/voc" and the extra switches, feeding `keys` on standard input.
Conversion Convert(const std::string& image, const std::vector<std::string>& switches, const std::string& keys = "") {
  TempDir dir;
  WriteFileBytes(dir.File("in.rlm"), image);
  std::vector<std::string> args = {"/voc"};
  args.insert(args.end(), switches.begin(), switches.end());
  args.push_back(dir.File("in.rlm"));
  args.push_back(dir.File("out.voc"));
  Conversion c;
  c.result = RunProgram("rlmdeck", args, keys);
  if (FileExists(dir.File("out.voc"))) {
    VocContent voc = ParseVoc(ReadFileBytes(dir.File("out.voc")));
    c.runs = ToRuns(voc.samples);
    c.freq = voc.freq;
  }
  return c;
}

// The bits of `bytes` (8 per byte, `lastbyte` in the last, 0 bits past the eighth) from the most
// significant one, each as two pulses of the 0-bit or 1-bit length.
void SpectrumBits(SquareWave& w, const std::string& bytes, int lastbyte, int bit0, int bit1) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    int n = i + 1 == bytes.size() ? lastbyte : 8;
    for (int b = 0; b < n; ++b) {
      bool one = b < 8 && ((static_cast<uint8_t>(bytes[i]) >> (7 - b)) & 1);
      w.Pulse(one ? bit1 : bit0).Pulse(one ? bit1 : bit0);
    }
  }
}

// The pause after a Spectrum data block: 1 ms at the current level, the rest low.
void DataPause(SquareWave& w, int freq, int ms) {
  if (ms == 0) return;
  w.Hold(PauseSamples(freq, 1)).SetLevel(kLo).Hold(ms > 1 ? PauseSamples(freq, ms - 1) : 0);
}

// The pause after a C64 block: its first half at the current level, the rest at the other.
void C64Pause(SquareWave& w, int freq, int ms) {
  if (ms == 0) return;
  w.Pulse(PauseSamples(freq, ms / 2)).Pulse(PauseSamples(freq, ms / 2 + ms % 2));
}

// The bit at place `i` (0 = first sent) of `byte` in the block's bit order; 0 past the eighth.
int BitAt(uint8_t byte, int i, int endian) {
  if (i >= 8) return 0;
  return endian == 0 ? (byte >> i) & 1 : (byte >> (7 - i)) & 1;
}

// The data of a C64 ROM type block, from the fields in T-states.
void C64RomData(SquareWave& w, int freq, const C64RomParams& p, const std::string& data) {
  auto pulse = [&](int t) {
    if (Samples(freq, t) != 0) w.C64Pulse(Samples(freq, t));
  };
  auto bit = [&](int b) {
    pulse(b ? p.one1 : p.zero1);
    pulse(b ? p.one2 : p.zero2);
  };
  for (size_t i = 0; i < data.size(); ++i) {
    bool last = i + 1 == data.size();
    int n = last ? p.usedbits : 8;
    int check = p.xortype;
    for (int b = 0; b < n; ++b) {
      int v = BitAt(static_cast<uint8_t>(data[i]), b, p.endian);
      bit(v);
      check ^= v;
    }
    if (p.xortype != 0xFF) bit(check != 0);
    pulse(last ? p.finishdata1 : p.finishbyte1);
    pulse(last ? p.finishdata2 : p.finishbyte2);
  }
}

// One byte of a C64 turbo type block with `n` bits.
void C64TurboByte(SquareWave& w, int freq, const C64TurboParams& p, uint8_t byte, int n) {
  int zero = Samples(freq, p.zero), one = Samples(freq, p.one);
  auto extra = [&] {
    for (int i = 0; i < (p.additional & 3); ++i) w.C64Pulse((p.additional & 8) ? one : zero);
  };
  if (!(p.additional & 4)) extra();
  for (int b = 0; b < n; ++b) w.C64Pulse(BitAt(byte, b, p.endian) ? one : zero);
  if (p.additional & 4) extra();
}

struct SignalCase {
  const char* name;
  std::vector<std::string> switches;  // after "/voc"
  int freq;                           // the rate those switches give
  std::string image;
  std::function<void(SquareWave&, int)> expect;  // the signal before the closing second
};

std::vector<SignalCase> SignalCases() {
  std::vector<SignalCase> cases;
  const std::string header = ZxHeaderData(3, "screen", 6912, 16384);
  cases.push_back({"standard header: long pilot, fixed timings at 44100 Hz", {"/freq", "44100"}, 44100,
                   RlmImageBuilder().Standard(3, header).str(), [header](SquareWave& w, int) {
                     for (int i = 0; i < 8064; ++i) w.Pulse(27);
                     w.Pulse(8).Pulse(9);
                     SpectrumBits(w, header, 8, 11, 22);
                     w.Hold(44).SetLevel(kLo).Hold(88);  // 1 ms at the level left, 2 ms low
                   }});
  const std::string data = WithFlagAndChecksum(0xFF, "\x01\x80");
  const std::string data80 = WithFlagAndChecksum(0x80, "");
  cases.push_back({"standard data blocks: short pilot at the default 30303 Hz", {}, 30303,
                   RlmImageBuilder().Standard(0, data).Standard(1, data80).str(), [=](SquareWave& w, int) {
                     for (const std::string& d : {data, data80}) {
                       for (int i = 0; i < 3220; ++i) w.Pulse(19);
                       w.Pulse(6).Pulse(6);
                       SpectrumBits(w, d, 8, 8, 15);
                     }
                     w.Hold(30).SetLevel(kLo);  // a pause of 1 ms: nothing after the first ms
                   }});
  // Block 0x11: pilot, sync, bit lengths, pilot count and last-byte bits from the block. Its odd
  // pilot count leaves the level high, where the next block (no pause between) starts.
  auto custom = [](int pilot, int sync1, int sync2, int bit0, int bit1, int count, int last, int pause,
                   const std::string& d) {
    return Le2(pilot) + Le2(sync1) + Le2(sync2) + Le2(bit0) + Le2(bit1) + Le2(count) + Le1(last) + Le2(pause) +
           Le3(static_cast<uint32_t>(d.size())) + d;
  };
  cases.push_back({"custom data: every timing from the block, last byte 3 bits, then pure data",
                   {"/freq", "44100"}, 44100,
                   RlmImageBuilder()
                       .Block(0x11, custom(1000, 500, 700, 300, 600, 5, 3, 0, "\x5A\xE0"))
                       .Block(0x14, Le2(300) + Le2(600) + Le1(10) + Le2(7) + Le3(1) + "\xC0")
                       .str(),
                   [](SquareWave& w, int f) {
                     for (int i = 0; i < 5; ++i) w.Pulse(Samples(f, 1000));
                     w.Pulse(Samples(f, 500)).Pulse(Samples(f, 700));
                     SpectrumBits(w, "\x5A\xE0", 3, Samples(f, 300), Samples(f, 600));
                     SpectrumBits(w, "\xC0", 10, Samples(f, 300), Samples(f, 600));  // 2 bits past the 8th
                     DataPause(w, f, 7);
                   }});
  cases.push_back({"at 1000 Hz a sync of 0 samples vanishes, bit pulses of 0 samples still flip", {"/freq", "1000"},
                   1000, RlmImageBuilder().Block(0x11, custom(3500, 100, 3500, 300, 1710, 2, 1, 0, "\x80")).str(),
                   [](SquareWave& w, int) {
                     w.Pulse(1).Pulse(1);  // pilot
                     w.Pulse(1);           // the second sync; the first is 0 samples and skipped
                     w.Pulse(0).Pulse(0);  // one 1 bit of 0-sample pulses: the level flips twice
                   }});
  cases.push_back({"pure tone and a pulse sequence with a pulse of 0", {"/freq", "44100"}, 44100,
                   RlmImageBuilder()
                       .PureTone(2168, 3)
                       .Block(0x13, Le1(3) + Le2(100) + Le2(0) + Le2(4000))
                       .str(),
                   [](SquareWave& w, int f) {
                     w.Pulse(27).Pulse(27).Pulse(27);
                     w.Pulse(Samples(f, 100)).Pulse(0).Pulse(Samples(f, 4000));
                   }});
  cases.push_back({"pure data without bytes emits only its pause", {"/freq", "44100"}, 44100,
                   RlmImageBuilder().PureTone(2168, 1).Block(0x14, Le2(855) + Le2(1710) + Le1(8) + Le2(5) + Le3(0)).str(),
                   [](SquareWave& w, int f) {
                     w.Pulse(27);
                     DataPause(w, f, 5);
                   }});
  cases.push_back({"direct recording: the level follows each bit, the whole pause low", {"/freq", "44100"}, 44100,
                   RlmImageBuilder()
                       .PureTone(2168, 1)
                       .Block(0x15, Le2(79) + Le2(2) + Le1(3) + Le3(2) + "\xA5\x60")
                       .Block(0x15, Le2(0) + Le2(0) + Le1(1) + Le3(1) + "\x80")
                       .str(),
                   [](SquareWave& w, int f) {
                     w.Pulse(27);  // leaves the level high
                     for (int bit : {1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1}) w.SetLevel(bit ? kHi : kLo).Hold(1);
                     w.SetLevel(kLo).Hold(PauseSamples(f, 2));
                     w.SetLevel(kHi).Hold(1).SetLevel(kLo);  // 0 T-states per sample: 1 sample each
                   }});
  C64RomParams rom;
  rom.pilotlen = 4;
  rom.trailinglen = 3;
  rom.pause = 3;
  cases.push_back({"C64 ROM block with the ROM loader's timings, odd pause", {"/freq", "44100"}, 44100,
                   RlmImageBuilder().PureTone(2168, 1).C64Rom(rom, "\x89\x03").str(), [rom](SquareWave& w, int f) {
                     w.Pulse(27);
                     w.SetLevel(kLo);  // every C64 block starts low
                     for (int i = 0; i < 4; ++i) w.C64Pulse(Samples(f, 616));
                     w.C64Pulse(Samples(f, 1176)).C64Pulse(Samples(f, 896));
                     C64RomData(w, f, rom, "\x89\x03");
                     for (int i = 0; i < 3; ++i) w.C64Pulse(Samples(f, 616));
                     C64Pause(w, f, 3);
                   }});
  C64RomParams odd;
  odd.pilotlen = 0;
  odd.sync1 = 0;
  odd.endian = 1;
  odd.xortype = 0;
  odd.usedbits = 3;
  odd.finishdata1 = 0;
  odd.finishdata2 = 0;
  odd.one2 = 20;  // 0 samples at 44100 Hz: skipped
  odd.pause = 1;
  cases.push_back({"C64 ROM block MSb first, even check bit, 3 bits in the last byte, 1 ms pause",
                   {"/freq", "44100"}, 44100, RlmImageBuilder().C64Rom(odd, "\xC1\xA0").str(),
                   [odd](SquareWave& w, int f) {
                     w.C64Pulse(Samples(f, 896));
                     C64RomData(w, f, odd, "\xC1\xA0");
                     C64Pause(w, f, 1);  // 0 ms at the first level, 1 ms at the other
                   }});
  C64RomParams two;
  two.pilotlen = 0;
  two.xortype = 2;  // never 0 after XOR with bits: every check bit is a 1 bit
  two.trailinglen = 2;
  cases.push_back({"C64 ROM block without data, check type 2", {"/freq", "44100"}, 44100,
                   RlmImageBuilder().C64Rom(two, "").C64Rom(two, std::string(1, '\0')).str(), [two](SquareWave& w, int f) {
                     for (int k = 0; k < 2; ++k) {
                       w.C64Pulse(Samples(f, 1176)).C64Pulse(Samples(f, 896));
                       C64RomData(w, f, two, k == 0 ? "" : std::string(1, '\0'));
                       w.C64Pulse(Samples(f, 616)).C64Pulse(Samples(f, 616));
                     }
                   }});
  C64TurboParams turbo;
  turbo.leadinlen = 2;
  turbo.additional = 0xFD;  // one 1 bit after every byte; bits 4-7 ignored
  turbo.usedbits = 5;
  turbo.trailinglen = 2;
  turbo.trailingbyte = 0x81;
  turbo.pause = 4;
  cases.push_back({"C64 turbo block: lead-in, additional bit after, trailing bytes", {"/freq", "44100"}, 44100,
                   RlmImageBuilder().C64Turbo(turbo, "\x09\xF8").str(), [turbo](SquareWave& w, int f) {
                     C64TurboByte(w, f, turbo, 2, 8);
                     C64TurboByte(w, f, turbo, 2, 8);
                     C64TurboByte(w, f, turbo, 0x09, 8);
                     C64TurboByte(w, f, turbo, 0xF8, 5);
                     C64TurboByte(w, f, turbo, 0x81, 8);
                     C64TurboByte(w, f, turbo, 0x81, 8);
                     C64Pause(w, f, 4);
                   }});
  C64TurboParams lsb;
  lsb.leadinlen = 0;
  lsb.endian = 0;
  lsb.additional = 0x02;  // two 0 bits before every byte
  lsb.zero = 10;          // 0 samples: its bits produce nothing
  lsb.usedbits = 0;
  cases.push_back({"C64 turbo block LSb first, 0-sample zero bits, last byte without bits", {"/freq", "44100"}, 44100,
                   RlmImageBuilder().C64Turbo(lsb, "\x35\xFF").str(), [lsb](SquareWave& w, int f) {
                     C64TurboByte(w, f, lsb, 0x35, 8);
                     C64TurboByte(w, f, lsb, 0xFF, 0);
                   }});
  return cases;
}

TEST(RlmdeckSignal, BlockTypesAndFieldVariants) {
  for (const SignalCase& c : SignalCases()) {
    SCOPED_TRACE(c.name);
    Conversion conv = Convert(c.image, c.switches);
    ASSERT_EQ(conv.result.status, 0) << conv.result.output;
    EXPECT_EQ(conv.freq, c.freq);
    SquareWave want;
    c.expect(want, c.freq);
    want.Hold(c.freq);  // the closing second at the level the walk left
    EXPECT_EQ(conv.runs, want.runs().runs());
  }
}

}  // namespace
