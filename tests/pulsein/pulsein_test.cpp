#include "pulsein/pulsein.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <set>

#include "pulsein/pulse_scan.h"
#include "shared/formats/tap_file.h"
#include "shared/run/error.h"
#include "support/run_program.h"
#include "support/tap_builder.h"
#include "support/voc_builder.h"

namespace {

const std::string kBanner = "\nVOC to C64 TAP Converter v0.04b\n";
// At this rate one sample is exactly one TAP unit (985248 / 8).
constexpr int32_t kUnitRate = 123156;

// `n` samples of `level`.
std::vector<uint8_t> Level(uint8_t level, size_t n) { return std::vector<uint8_t>(n, level); }

// Alternating runs of low and high samples, starting low.
std::vector<uint8_t> Halves(std::initializer_list<size_t> counts) {
  std::vector<uint8_t> v;
  bool high = false;
  for (size_t n : counts) {
    auto part = Level(high ? 0xF0 : 0x10, n);
    v.insert(v.end(), part.begin(), part.end());
    high = !high;
  }
  return v;
}

struct Converted {
  ProgramResult run;
  std::vector<uint8_t> pulses;
};

// Runs pulsein on the VOC bytes `voc` (as in.voc, output in.TAP) with the extra `switches`.
Converted Convert(const std::string& voc, std::vector<std::string> switches = {}) {
  TempDir dir;
  WriteFileBytes(dir.File("in.voc"), voc);
  switches.push_back("in.voc");
  Converted c;
  c.run = RunProgram("pulsein", switches, "", dir.path());
  if (c.run.status == 0) c.pulses = TapPulses(ReadFileBytes(dir.File("in.TAP")));
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename());
  names.erase("in.voc");
  names.erase("in.TAP");
  EXPECT_TRUE(names.empty()) << "left behind: " << *names.begin();
  return c;
}

std::string Voc9(int32_t rate, const std::vector<uint8_t>& samples) {
  return VocBuilder().Sound9(rate, samples).Terminator().Bytes();
}

std::string ParseError(const std::vector<std::string>& args) {
  pulsein::Run run;
  try {
    pulsein::ParseCommandLine(run, args);
  } catch (const RunError& e) {
    return e.text;
  }
  return "";
}

}  // namespace

TEST(PulseinCommandLine, SwitchesAndNames) {
  struct Case {
    std::vector<std::string> args;
    int32_t treshold;
    std::string fout;
  } cases[] = {
      {{"A.VOC"}, 127, "A.TAP"},
      {{"A.VOC", "b.tap"}, 127, "b.tap"},
      {{"/tresh", "100", "A.VOC"}, 100, "A.TAP"},
      {{"/t", "255", "A.VOC"}, 255, "A.TAP"},
      {{"/s", "/shift", "A.VOC"}, 127, "A.TAP"},
      {{"/data/my tapes/side.a.voc"}, 127, "/data/my tapes/side.a.TAP"},
      {{"/data/in.voc", "/out dir/x.y.tap"}, 127, "/out dir/x.y.tap"},
  };
  for (const Case& c : cases) {
    pulsein::Run run;
    pulsein::ParseCommandLine(run, c.args);
    EXPECT_EQ(run.Treshold, c.treshold) << c.args[0];
    EXPECT_EQ(run.fout, c.fout) << c.args[0];
  }
  EXPECT_EQ(ParseError({"/x", "A.VOC"}), "Invalid Option /x !");
  EXPECT_EQ(ParseError({"/Tresh", "9", "A.VOC"}), "Invalid Option /Tresh !");
  EXPECT_EQ(ParseError({"A.VOC", "/tresh"}), "Invalid Option /tresh !");
  EXPECT_EQ(ParseError({"/t", "-3", "A.VOC"}), "Value -3 for /t is out of range (0 to 255)!");
  EXPECT_EQ(ParseError({"/tresh", "/s", "A.VOC"}), "Invalid value /s for /tresh !");
  EXPECT_EQ(ParseError({"a", "b", "c"}), "Too Many files on command line!");
  EXPECT_EQ(ParseError({"/s"}), "No Files specified !");
}

TEST(Pulsein, MeasuresHalvesAt44100) {
  // A half of 9 samples is 25 units (25.1 truncated); each half is truncated on its own.
  Converted c = Convert(Voc9(44100, Halves({9, 9, 9, 10, 1, 8})));
  ASSERT_EQ(c.run.status, 0) << c.run.output;
  EXPECT_EQ(c.pulses, (std::vector<uint8_t>{50, 25 + 27, 2 + 22}));
  EXPECT_EQ(c.run.output, kBanner +
                              "\nSampling Rate: 44100 Hz\nLoading File (92 bytes) ...\n"
                              "Actual RAW size of file in memory: 46 bytes\n"
                              "Creating .TAP file ...\n");
}

TEST(Pulsein, PulseBytesFromSamples) {
  struct Case {
    const char* what;
    std::string voc;
    std::vector<std::string> switches;
    std::vector<uint8_t> pulses;
  } cases[] = {
      // The first sample high is turned low: 1 low + 8 high, then 9 low and the end.
      {"first sample high", Voc9(44100, Halves({0, 9, 9})), {}, {2 + 22, 25}},
      {"one sample", Voc9(44100, {0x10}), {}, {2}},
      {"no samples", VocBuilder().Terminator().Raw("xyz").Bytes(), {}, {}},
      {"empty sound block", Voc9(44100, {}), {}, {}},
      // 255 units is a byte; 256 up to 2 x 2550 - 1 one 0 byte; 2 x 2550 two.
      {"long pulses", Voc9(kUnitRate, Halves({100, 155, 100, 156, 2549, 2550, 2550, 2550, 3, 4})),
       {}, {255, 0, 0, 0, 0, 7}},
      {"long pulse at the end", Voc9(kUnitRate, Halves({3, 4, 4000, 3650})), {}, {7, 0, 0, 0}},
      {"threshold 127 is low", Voc9(kUnitRate, {127, 127, 128}), {}, {3}},
      {"/tresh 0", Voc9(kUnitRate, {0, 0, 1, 1, 200, 0}), {"/tresh", "0"}, {5, 1}},
      {"/tresh 200", Voc9(kUnitRate, {10, 200, 201, 201, 0}), {"/tresh", "200"}, {4, 1}},
      // Blocks of all kinds between the sound blocks leave no trace in the samples.
      {"joined blocks",
       VocBuilder().Sound9(kUnitRate, Level(0x10, 3)).Block(5, "text").Silence(100, 200)
           .Sound2(Level(0xF0, 4)).Block(4, "\x01\x00").Sound1(0x20, Level(0x10, 2)).Terminator().Bytes(),
       {}, {7, 2}},
  };
  for (const Case& c : cases) {
    Converted r = Convert(c.voc, c.switches);
    EXPECT_EQ(r.run.status, 0) << c.what << r.run.output;
    EXPECT_EQ(r.pulses, c.pulses) << c.what;
  }
}

TEST(Pulsein, ManyPulsesAndAFileAtTheOldTemporaryNameKept) {
  TempDir dir;
  std::vector<uint8_t> samples;
  for (int i = 0; i < 20000; ++i) {
    auto pulse = Halves({size_t(1 + i % 5), size_t(2 + i % 7)});
    samples.insert(samples.end(), pulse.begin(), pulse.end());
  }
  WriteFileBytes(dir.File("in.voc"), Voc9(kUnitRate, samples));
  WriteFileBytes(dir.File("in.TMP"), "mine");
  ProgramResult r = RunProgram("pulsein", {"in.voc"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<uint8_t> pulses = TapPulses(ReadFileBytes(dir.File("in.TAP")));
  ASSERT_EQ(pulses.size(), 20000u);
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(pulses[i], 3 + i % 5 + i % 7) << i;
  EXPECT_EQ(ReadFileBytes(dir.File("in.TMP")), "mine");
}

// Halves that cross the stretches in which the samples are measured (64 and 256 samples) and
// the boundaries of sound blocks: each pulse is the sum of its halves (one sample is one
// unit), an overlong one its 0 bytes, a last half alone a pulse of its own.
TEST(Pulsein, HalvesAcrossStretchesAndBlocks) {
  std::vector<size_t> halves;
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int i = 0; i < 3000; ++i) {
    const uint32_t r = next();
    // Mostly short halves (runs of halves of one or two samples among them), some up to a few
    // hundred samples and now and then a long one.
    halves.push_back(r % 16 == 0   ? 200 + r % 400
                     : r % 97 == 0 ? 2550 + r % 6000
                     : r % 3 == 0  ? 1 + r % 2
                                   : 1 + r % 40);
  }
  std::vector<uint8_t> samples;
  bool high = false;
  for (size_t n : halves) {
    samples.insert(samples.end(), n, high ? 0xF0 : 0x10);
    high = !high;
  }
  std::vector<uint8_t> expected;
  for (size_t i = 0; i < halves.size(); i += 2) {
    const size_t len = halves[i] + (i + 1 < halves.size() ? halves[i + 1] : 0);
    if (len <= 255)
      expected.push_back(static_cast<uint8_t>(len));
    else
      expected.insert(expected.end(), std::max<size_t>(1, len / 2550), 0);
  }
  // The same samples in one block, and cut into blocks of many sizes around the stretches.
  const size_t cuts[] = {1, 63, 64, 65, 255, 256, 257, 511, 1000, 3};
  for (bool split : {false, true}) {
    for (bool odd : {false, true}) {
      std::vector<uint8_t> s = samples;
      std::vector<uint8_t> want = expected;
      if (odd) {
        // A last half alone: the sampling ends inside a pulse.
        s.insert(s.end(), 77, 0x10);
        want.push_back(77);
      }
      VocBuilder voc;
      if (!split) {
        voc.Sound9(kUnitRate, s);
      } else {
        size_t at = 0;
        for (size_t k = 0; at < s.size(); ++k) {
          const size_t n = std::min(cuts[k % std::size(cuts)], s.size() - at);
          std::vector<uint8_t> part(s.begin() + static_cast<std::ptrdiff_t>(at),
                                    s.begin() + static_cast<std::ptrdiff_t>(at + n));
          if (k == 0)
            voc.Sound9(kUnitRate, part);
          else
            voc.Sound2(part);
          at += n;
        }
      }
      Converted c = Convert(voc.Terminator().Bytes());
      ASSERT_EQ(c.run.status, 0) << c.run.output;
      ASSERT_EQ(c.pulses.size(), want.size()) << "split " << split << " odd " << odd;
      for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(c.pulses[i], want[i]) << "pulse " << i << " split " << split << " odd " << odd;
    }
  }
}

// The pulse bytes and the end of a scan of `spans` in parts from the spans `starts` (none: one
// pass; `whole`: as ScanPulses chooses).
std::pair<std::string, pulsein::ScanEnd> ScanToFile(const std::vector<ByteSpan>& spans,
                                                    const std::vector<size_t>& starts, bool first_high,
                                                    bool whole = false) {
  TempDir dir;
  TapWriter tap;
  CreateTapOutput(tap, dir.File("out.tap"));
  const pulsein::ScanEnd end =
      whole ? pulsein::ScanPulses(spans, 127, first_high, 44100, tap)
            : pulsein::ScanPulsesInParts(spans, starts, 127, first_high, 44100, tap);
  FinishTap(tap);
  return {ReadFileBytes(dir.File("out.tap")), end};
}

// Each part starts from the state the parts before it leave: the crossings counted, the last
// two kept. Any cuts, with either class first, an overlong pulse, a half pulse or a part
// without crossings at a cut, measure as one pass.
TEST(Pulsein, PartsMeasureAsOne) {
  uint32_t seed = 777;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  std::vector<uint8_t> samples;
  bool high = true;
  while (samples.size() < 200000) {
    const uint32_t r = next();
    samples.insert(samples.end(), r % 50 == 0 ? 9000 + r % 3000 : 1 + r % 30, high ? 0xE0 : 0x20);
    high = !high;
  }
  samples.push_back(0xE0);
  // Spans of many lengths, so that cuts fall inside blocks, stretches and halves.
  std::vector<ByteSpan> spans;
  const size_t lengths[] = {1, 700, 64, 4097, 255, 30000, 3, 256, 12345};
  for (size_t at = 0, k = 0; at < samples.size(); ++k) {
    const size_t n = std::min(lengths[k % std::size(lengths)], samples.size() - at);
    spans.push_back({samples.data() + at, n});
    at += n;
  }
  for (bool first_high : {false, true}) {
    const auto one = ScanToFile(spans, {}, first_high);
    for (size_t split = 1; split < spans.size(); ++split) {
      for (const std::vector<size_t>& starts : {std::vector<size_t>{split},
                                                std::vector<size_t>{1, split, split + 1, split + 4}}) {
        const auto parts = ScanToFile(spans, starts, first_high);
        ASSERT_EQ(parts.first, one.first) << "parts from span " << split << " first high " << first_high;
        EXPECT_EQ(parts.second.cur, one.second.cur);
        EXPECT_EQ(parts.second.last, one.second.last);
        EXPECT_EQ(parts.second.len, one.second.len);
      }
    }
  }
  // A sampling long enough for two threads, in one span that is cut in the middle.
  std::vector<uint8_t> big;
  for (size_t i = 0; big.size() < (size_t{1} << 24) + 1000; ++i)
    big.insert(big.end(), 3 + i % 17, i % 2 ? 0xE0 : 0x20);
  const std::vector<ByteSpan> one_span = {{big.data(), big.size()}};
  EXPECT_EQ(ScanToFile(one_span, {}, false, true).first, ScanToFile(one_span, {}, false).first);
}

// Blocks of 256 samples, each of many short pulses with an overlong one among them: the
// block in which the pulse bytes collected for the writer pass their batch size still has
// its overlong pulse to store, as its 0 byte, after the others.
TEST(Pulsein, OverlongPulseAfterTheCollectedBytesPassTheirBatch) {
  constexpr int32_t kQuarterRate = kUnitRate / 4;  // one sample is four units
  std::vector<uint8_t> samples;
  std::vector<uint8_t> expected;
  for (int block = 0; block < 3000; ++block) {
    for (size_t half : std::vector<size_t>(126, 1)) samples.insert(samples.end(), half, samples.size() % 2 ? 0xF0 : 0x10);
    samples.insert(samples.end(), 40, 0x10);
    samples.insert(samples.end(), 40, 0xF0);
    for (size_t half : std::vector<size_t>(50, 1)) samples.insert(samples.end(), half, samples.size() % 2 ? 0xF0 : 0x10);
    expected.insert(expected.end(), 63, 8);
    expected.push_back(0);
    expected.insert(expected.end(), 25, 8);
  }
  ASSERT_EQ(samples.size(), 3000u * 256);
  Converted c = Convert(Voc9(kQuarterRate, samples));
  ASSERT_EQ(c.run.status, 0) << c.run.output;
  ASSERT_EQ(c.pulses.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(c.pulses[i], expected[i]) << "pulse " << i;
}

// GetPulse measures the halves of a mapped sampling across its sound blocks.
TEST(Pulsein, GetPulseAcrossSoundBlocks) {
  TempDir dir;
  // Blocks long enough for the samples to be used where they lie in the file.
  auto run_of = [](std::initializer_list<std::pair<int, uint8_t>> parts) {
    std::vector<uint8_t> v;
    for (const auto& [n, b] : parts) v.insert(v.end(), static_cast<size_t>(n), b);
    return v;
  };
  const std::string voc = VocBuilder()
                              .Sound9(kUnitRate, run_of({{70, 0x10}}))
                              .Sound2(run_of({{10, 0x10}, {60, 0xF0}}))
                              .Block(5, "text")
                              .Sound2(run_of({{70, 0xF0}}))
                              .Sound2(run_of({{30, 0xF0}, {40, 0x10}}))
                              .Terminator()
                              .Bytes();
  WriteFileBytes(dir.File("in.voc"), voc);
  pulsein::Run run;
  run.finp = dir.File("in.voc");
  pulsein::LoadSamples(run);
  ASSERT_EQ(run.voc.rawlen, 280);
  EXPECT_EQ(run.spans.size(), 4u);
  std::vector<int32_t> halves;
  for (int32_t h; (h = pulsein::GetPulse(run)) != 0;) halves.push_back(h);
  EXPECT_EQ(halves, (std::vector<int32_t>{80, 160, 40}));
  EXPECT_EQ(run.cur, 280);
}

TEST(Pulsein, BadInputsEndWithAnError) {
  TempDir dir;
  WriteFileBytes(dir.File("text.voc"), "Creative Voice Fil");
  WriteFileBytes(dir.File("norate.voc"), VocBuilder().Sound2({0x10, 0xF0}).Terminator().Bytes());
  WriteFileBytes(dir.File("lone.voc"), VocBuilder().Raw(std::string(1, '\0')).Bytes());
  WriteFileBytes(dir.File("ok.voc"), Voc9(44100, {1, 2}));
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"none.voc"}, "Input file not found!"},
      {{"text.voc"}, "Input file corrupt or in a wrong format!"},
      {{"lone.voc"}, "Input file corrupt or in a wrong format!"},
      {{"norate.voc"}, "Input file carries no sampling rate, pulses cannot be measured!"},
      {{"ok.voc", "ok.voc"}, "Output file ok.voc is the input file!"},
      {{"ok.voc", "nodir/x.tap"}, "Could not create file nodir/x.tap !"},
      {{"/q", "ok.voc"}, "Invalid Option /q !"},
  };
  for (const Case& c : cases) {
    ProgramResult r = RunProgram("pulsein", c.args, "", dir.path());
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_NE(r.output.find("\n-- Error: " + c.error + "\n"), std::string::npos) << r.output;
  }
  EXPECT_EQ(ReadFileBytes(dir.File("ok.voc")), Voc9(44100, {1, 2}));
  EXPECT_FALSE(FileExists(dir.File("norate.TAP")));
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
}

TEST(Pulsein, AbsolutePathsWithDotsAndSpaces) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("my tapes.v1"));
  std::string in = dir.File("my tapes.v1/side a.voc");
  WriteFileBytes(in, Voc9(kUnitRate, Halves({3, 4})));
  ProgramResult r = RunProgram("pulsein", {"/tresh", "127", in, dir.File("my tapes.v1/out.x.tap")});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(TapPulses(ReadFileBytes(dir.File("my tapes.v1/out.x.tap"))), std::vector<uint8_t>{7});
  r = RunProgram("pulsein", {in});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(TapPulses(ReadFileBytes(dir.File("my tapes.v1/side a.TAP"))), std::vector<uint8_t>{7});
}

// A VOC file written by an outside tool from samples we know gives the same pulses as ours.
TEST(Pulsein, ReadsVocWrittenBySox) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  TempDir dir;
  std::vector<uint8_t> samples;
  for (int i = 0; i < 3000; ++i) {
    auto pulse = Halves({size_t(2 + i % 9), size_t(3 + i % 4)});
    samples.insert(samples.end(), pulse.begin(), pulse.end());
  }
  WriteFileBytes(dir.File("s.raw"), std::string(samples.begin(), samples.end()));
  // 20000 Hz is exact in either kind of sound block an outside writer may choose.
  std::string cmd = "sox -t raw -r 20000 -e unsigned-integer -b 8 -c 1 '" + dir.File("s.raw") +
                    "' -t voc '" + dir.File("sox.voc") + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ProgramResult r = RunProgram("pulsein", {"sox.voc"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Sampling Rate: 20000 Hz"), std::string::npos) << r.output;
  Converted ours = Convert(Voc9(20000, samples));
  ASSERT_EQ(ours.pulses.size(), 3000u);
  EXPECT_EQ(TapPulses(ReadFileBytes(dir.File("sox.TAP"))), ours.pulses);
}
