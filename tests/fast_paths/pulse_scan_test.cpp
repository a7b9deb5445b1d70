// pulsein's block scan (crossings 64 and 256 samples at a time, units from a table, pulse
// bytes collected in pieces) against the plain rule, one sample at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pulsein/pulse_scan.h"
#include "shared/tap_file.h"
#include "support/fast_path_inputs.h"
#include "support/run_program.h"
#include "support/tap_builder.h"

using fastpath::MixedBytes;
using fastpath::Random;

namespace {

// At this rate one sample is exactly one TAP unit (985248 / 8).
constexpr int32_t kUnitRate = 123156;

struct Scanned {
  std::vector<uint8_t> pulses;
  int64_t last_units = 0;
};

// The plain rule: a sample is high when above the threshold (the first as `first_high` says);
// a half ends where the class changes, the last at the end of the samples; two halves make a
// pulse of their units added, a last half alone gets a second half of none. A pulse of at most
// 255 units is its byte, a longer one units / 2550 0 bytes, at least one.
Scanned PlainScan(const std::vector<uint8_t>& s, int32_t treshold, bool first_high, int32_t rate) {
  std::vector<int64_t> halves;
  bool high = first_high;
  size_t last = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    const bool h = s[i] > treshold;
    if (h == high) continue;
    halves.push_back(pulsein::PulseUnits(static_cast<int32_t>(i - last), rate));
    last = i;
    high = h;
  }
  halves.push_back(pulsein::PulseUnits(static_cast<int32_t>(s.size() - last), rate));
  if (halves.size() % 2 != 0) halves.push_back(pulsein::PulseUnits(0, rate));
  Scanned out;
  for (size_t i = 0; i < halves.size(); i += 2) {
    const int64_t units = halves[i] + halves[i + 1];
    if (units <= 255)
      out.pulses.push_back(static_cast<uint8_t>(units));
    else
      out.pulses.insert(out.pulses.end(), static_cast<size_t>(std::max<int64_t>(1, units / 2550)), 0);
    out.last_units = units;
  }
  return out;
}

// ScanPulses over `s` cut into spans of the lengths `cuts` (repeated; none: one span).
Scanned FastScan(const std::vector<uint8_t>& s, int32_t treshold, bool first_high, int32_t rate,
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
    out.last_units = pulsein::ScanPulses(spans, treshold, first_high, rate, tap).len;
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
        const Scanned plain = PlainScan(c.samples, treshold, first_high, c.rate);
        for (size_t k = 0; k < cuttings.size(); ++k) {
          const Scanned fast = FastScan(c.samples, treshold, first_high, c.rate, cuttings[k]);
          const auto where = std::mismatch(fast.pulses.begin(), fast.pulses.end(), plain.pulses.begin(), plain.pulses.end());
          ASSERT_TRUE(fast.pulses == plain.pulses)
              << c.name << " (" << c.samples.size() << " samples) threshold " << treshold << " first high "
              << first_high << " cutting " << k << ": " << fast.pulses.size() << " bytes instead of "
              << plain.pulses.size() << ", first difference at " << (where.first - fast.pulses.begin());
          ASSERT_EQ(fast.last_units, plain.last_units) << c.name << " threshold " << treshold;
        }
      }
    }
  }
}
