// pulsein's block scan (crossings 64 and 256 samples at a time, units from a table, pulse
// bytes collected in pieces) against its rule, one sample at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pulsein/pulse_scan.h"
#include "shared/formats/tap_file.h"
#include "support/fast_path_inputs.h"
#include "support/run_program.h"
#include "support/tap_builder.h"

using fastpath::MixedBytes;
using fastpath::Random;

namespace {

// At this rate one sample is exactly one TAP unit (985248 / 8).
constexpr int32_t kUnitRate = 123156;

// What a scan wrote and where it ended.
struct Scanned {
  std::vector<uint8_t> pulses;
  pulsein::ScanEnd end;
};

using Scanner = pulsein::ScanEnd (*)(const std::vector<ByteSpan>&, int32_t, bool, int32_t, TapWriter&);

// `scan` (ScanPulses or its rule) over `s` cut into spans of the lengths `cuts` (repeated;
// none: one span).
Scanned Scan(Scanner scan, const std::vector<uint8_t>& s, int32_t treshold, bool first_high, int32_t rate,
             const std::vector<size_t>& cuts) {
  std::vector<ByteSpan> spans;
  for (size_t at = 0, k = 0; at < s.size(); ++k) {
    const size_t n = cuts.empty() ? s.size() : std::min(cuts[k % cuts.size()], s.size() - at);
    spans.push_back({s.data() + at, n});
    at += n;
  }
  TempDir dir;
  const std::string fout = dir.File("out.tap");
  Scanned out;
  {
    TapWriter tap;
    CreateTapOutput(tap, fout);
    out.end = scan(spans, treshold, first_high, rate, tap);
    FinishTap(tap);
  }
  out.pulses = TapPulses(ReadFileBytes(fout));
  return out;
}

// Samples of alternating low and high halves of the given lengths, starting low.
std::vector<uint8_t> HalvesOf(const std::vector<size_t>& lengths) {
  std::vector<uint8_t> s;
  bool high = false;
  for (size_t n : lengths) {
    s.insert(s.end(), n, high ? 0xF0 : 0x10);
    high = !high;
  }
  return s;
}

// Pulses of units drawn from `sums` at `rate`, each split into two halves at random: the
// second half's sample count is the least that brings the pulse to at least its units, which
// is its units exactly wherever the rate allows.
std::vector<uint8_t> PulsesOfUnits(const std::vector<int64_t>& sums, size_t count, int32_t rate) {
  std::vector<size_t> halves;
  while (halves.size() < 2 * count) {
    const int64_t u = sums[Random()() % sums.size()];
    const int64_t units_a = 1 + static_cast<int64_t>(Random()() % static_cast<uint32_t>(std::max<int64_t>(1, u - 1)));
    // The first half: the most samples with at most units_a units, at least one sample.
    int32_t a = 1;
    while (pulsein::PulseUnits(a + 1, rate) <= units_a) ++a;
    int32_t b = 1;
    while (pulsein::PulseUnits(a, rate) + pulsein::PulseUnits(b, rate) < u) ++b;
    halves.push_back(static_cast<size_t>(a));
    halves.push_back(static_cast<size_t>(b));
  }
  return HalvesOf(halves);
}

}  // namespace

TEST(FastPathPulseScan, BlocksAndStretchesGiveThePlainPulses) {
  const std::vector<int64_t> edge_units{2, 3, 127, 128, 129, 253, 254, 255, 256, 257, 510, 511, 512,
                                        2549, 2550, 2551, 5099, 5100, 5101};
  struct Case {
    const char* name;
    std::vector<uint8_t> samples;
    int32_t rate;
    bool noise = false;  // random samples: every threshold matters, not only one between the levels
  };
  // 200 pulses of exactly 255 units, of 42 and 43 samples at three units a sample.
  std::vector<size_t> of255;
  for (int i = 0; i < 200; ++i) of255.insert(of255.end(), {42, 43});
  std::vector<Case> cases{
      {"200 pulses of 255", HalvesOf(of255), kUnitRate / 3},
      {"pulses at the byte and 0-byte edges", PulsesOfUnits(edge_units, 3000, kUnitRate), kUnitRate},
      {"short pulses", PulsesOfUnits({2, 3, 4, 5, 9, 17, 33, 64, 65}, 6000, kUnitRate), kUnitRate},
      {"edge pulses at 44100 Hz", PulsesOfUnits(edge_units, 3000, 44100), 44100},
      {"edge pulses at 4000 Hz", PulsesOfUnits(edge_units, 3000, 4000), 4000},
      {"short edge pulses at 1 MHz", PulsesOfUnits({2, 3, 127, 128, 254, 255, 256}, 300, 1000000), 1000000},
  };
  // Noise around each threshold at lengths across every border of the block scan.
  for (size_t len : {size_t{1}, size_t{2}, size_t{63}, size_t{64}, size_t{65}, size_t{127}, size_t{128},
                     size_t{255}, size_t{256}, size_t{257}, size_t{511}, size_t{512}, size_t{513}, size_t{769},
                     size_t{16383}, size_t{16384}, size_t{16385}, size_t{65535}, size_t{3 * 65535 + 1}})
    cases.push_back({"noise", MixedBytes(len, 0x80), kUnitRate, true});
  const std::vector<std::vector<size_t>> cuttings{{}, {1, 63, 64, 65, 255, 256, 257, 511, 3}, {256}, {64, 192, 1}};
  for (const Case& c : cases) {
    const std::vector<int32_t> tresholds = c.noise ? std::vector<int32_t>{-1, 0, 0x7F, 0x80, 0xEF, 0xF0, 254, 255}
                                                   : std::vector<int32_t>{0x10, 0x80, 0xEF};
    for (int32_t treshold : tresholds) {
      for (bool first_high : {false, true}) {
        const Scanned plain = Scan(pulsein::ScanPulsesByRule, c.samples, treshold, first_high, c.rate, {});
        for (size_t k = 0; k < cuttings.size(); ++k) {
          const Scanned fast = Scan(pulsein::ScanPulses, c.samples, treshold, first_high, c.rate, cuttings[k]);
          const auto where = std::mismatch(fast.pulses.begin(), fast.pulses.end(), plain.pulses.begin(), plain.pulses.end());
          ASSERT_TRUE(fast.pulses == plain.pulses)
              << c.name << " (" << c.samples.size() << " samples) threshold " << treshold << " first high "
              << first_high << " cutting " << k << ": " << fast.pulses.size() << " bytes instead of "
              << plain.pulses.size() << ", first difference at " << (where.first - fast.pulses.begin());
          ASSERT_EQ(fast.end.len, plain.end.len) << c.name << " threshold " << treshold;
          ASSERT_EQ(fast.end.cur, plain.end.cur) << c.name << " threshold " << treshold;
          ASSERT_EQ(fast.end.last, plain.end.last) << c.name << " threshold " << treshold;
        }
      }
    }
  }
}
