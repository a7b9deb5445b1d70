// The robust front end's fast path (runs of one value passed over while the levels are settled)
// against its rule, one sample at a time: the same crossings, bit for bit, and the same means.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "shared/frontend/robust_edges.h"
#include "support/fast_path_inputs.h"

using fastpath::ChunkLengths;
using fastpath::MixedBytes;
using fastpath::Random;

namespace {

struct Found {
  std::vector<Crossing> crossings;
  int64_t samples = 0;
  double mid = 0, band = 0;
  EdgeCourse course;  // where the finder stood after the last sample
};

// Feeds `s` in stretches of `stretch` samples, by the fast path or by the rule.
Found FindAll(const std::vector<uint8_t>& s, const EdgeSettings& settings, bool fast, size_t stretch) {
  CrossingList list;
  EdgeFinder finder(settings, list);
  for (size_t k = 0; k < s.size(); k += stretch) {
    const size_t n = std::min(stretch, s.size() - k);
    if (fast)
      finder.Feed(s.data() + k, n);
    else
      finder.FeedByRule(s.data() + k, n);
  }
  Found f;
  f.mid = finder.MeanMidpoint();
  f.band = finder.MeanBand();
  f.samples = finder.Samples();
  f.course = finder.Course();
  finder.Finish();
  f.crossings = std::move(list.crossings);
  return f;
}

void ExpectSame(const Found& fast, const Found& rule) {
  ASSERT_EQ(fast.samples, rule.samples);
  ASSERT_EQ(fast.crossings.size(), rule.crossings.size());
  for (size_t c = 0; c < rule.crossings.size(); ++c) {
    ASSERT_EQ(std::bit_cast<uint64_t>(fast.crossings[c].at),
              std::bit_cast<uint64_t>(rule.crossings[c].at)) << "crossing " << c;
    ASSERT_EQ(fast.crossings[c].rising, rule.crossings[c].rising) << "crossing " << c;
  }
  EXPECT_EQ(std::bit_cast<uint64_t>(fast.mid), std::bit_cast<uint64_t>(rule.mid));
  EXPECT_EQ(std::bit_cast<uint64_t>(fast.band), std::bit_cast<uint64_t>(rule.band));
  // The whole course, bit for bit: what the next sample would meet.
  const EdgeCourse& a = fast.course;
  const EdgeCourse& b = rule.course;
  const double fa[] = {a.upper, a.lower, a.mid, a.prev, a.raw1, a.raw2, a.restore_in, a.restore_out,
                       a.restore_smooth[0], a.restore_smooth[1], a.restore_smooth[2], a.restore_smooth[3],
                       a.peak, a.last_peak, a.candidate};
  const double fb[] = {b.upper, b.lower, b.mid, b.prev, b.raw1, b.raw2, b.restore_in, b.restore_out,
                       b.restore_smooth[0], b.restore_smooth[1], b.restore_smooth[2], b.restore_smooth[3],
                       b.peak, b.last_peak, b.candidate};
  for (size_t k = 0; k < std::size(fa); ++k)
    EXPECT_EQ(std::bit_cast<uint64_t>(fa[k]), std::bit_cast<uint64_t>(fb[k])) << "course field " << k;
  EXPECT_EQ(a.index, b.index);
  EXPECT_EQ(a.high, b.high);
  EXPECT_TRUE(a.tallies == b.tallies);
}

void Append(std::vector<uint8_t>& s, uint8_t v, size_t n) { s.insert(s.end(), n, v); }

// A square of halves `half` samples long between `lo` and `hi`, `n` samples in all.
void AppendSquare(std::vector<uint8_t>& s, uint8_t lo, uint8_t hi, size_t half, size_t n) {
  for (size_t k = 0; k < n; ++k) s.push_back((k / half) % 2 ? lo : hi);
}

// Long enough for both levels' running means to settle on the square's two values.
constexpr size_t kSettle = 30000;

std::vector<uint8_t> EveryRunLength() {
  std::vector<uint8_t> s;
  AppendSquare(s, 48, 208, 7, kSettle);
  for (size_t n : ChunkLengths(8, 1100)) {
    Append(s, 208, n);
    Append(s, 48, n);
  }
  return s;
}

// Runs of values at the dead band's edges (about 102.4 and 153.6 here), the midpoint, the
// levels and the range's ends, each of several lengths, between stretches of the square.
std::vector<uint8_t> BandEdges() {
  std::vector<uint8_t> s;
  AppendSquare(s, 48, 208, 7, kSettle);
  for (int v : {0, 1, 46, 47, 48, 49, 101, 102, 103, 104, 127, 128, 129, 152, 153, 154, 155, 207,
                208, 209, 210, 254, 255}) {
    for (size_t n : {1, 2, 7, 8, 9, 16, 64, 65}) {
      Append(s, static_cast<uint8_t>(v), n);
      AppendSquare(s, 48, 208, 7, 28);
    }
    AppendSquare(s, 48, 208, 7, 2000);
  }
  return s;
}

// The square with a share `rate` (of 100) of its samples moved by up to `spread` levels.
std::vector<uint8_t> Noisy(int spread, int rate) {
  std::vector<uint8_t> s;
  AppendSquare(s, 48, 208, 6, 3 * kSettle);
  std::uniform_int_distribution<int> pick(0, 99), by(-spread, spread);
  for (uint8_t& v : s)
    if (pick(Random()) < rate) v = static_cast<uint8_t>(std::clamp(v + by(Random()), 0, 255));
  return s;
}

std::vector<uint8_t> DcShifts() {
  std::vector<uint8_t> s;
  AppendSquare(s, 48, 208, 8, kSettle);
  AppendSquare(s, 78, 238, 8, kSettle);
  AppendSquare(s, 0, 140, 5, kSettle);
  AppendSquare(s, 120, 136, 9, kSettle);
  AppendSquare(s, 0, 255, 7, kSettle);
  return s;
}

// Slow ramps up and down the whole range, each value held a few samples: the levels are pushed
// out one value at a time, and a fixed midpoint is passed slowly.
std::vector<uint8_t> Ramps() {
  std::vector<uint8_t> s;
  for (size_t hold : {1, 3, 9, 70}) {
    for (int v = 0; v < 256; ++v) Append(s, static_cast<uint8_t>(v), hold);
    for (int v = 255; v >= 0; --v) Append(s, static_cast<uint8_t>(v), hold);
  }
  for (int v = 100; v < 160; ++v) Append(s, static_cast<uint8_t>(v), 300);
  return s;
}

// A square whose levels close in from a wider one (a level pushed out is at its sample at
// once; one coming in approaches it ever more slowly), with short pauses in the dead band,
// each followed by more of the low half: the levels stay still through each pause.
std::vector<uint8_t> PausesWhileSettling() {
  std::vector<uint8_t> s;
  AppendSquare(s, 40, 216, 7, 2000);
  while (s.size() < 60000) {
    AppendSquare(s, 48, 208, 7, 196);
    Append(s, 110, 24);
    Append(s, 48, 7);
  }
  return s;
}

// Halves of many heights, so that the band follows each half's peak, then, once the levels
// have settled, dips past the midpoint that return, and pauses resting just either side of the
// midpoint, as half-sine lobes leave them.
std::vector<uint8_t> HeightsAndPauses() {
  std::vector<uint8_t> s;
  AppendSquare(s, 48, 208, 7, kSettle);
  for (int h = 10; h <= 94; h += 6)
    for (int k = 0; k < 30; ++k) {
      Append(s, static_cast<uint8_t>(128 - h), 6);
      Append(s, static_cast<uint8_t>(128 + h + k % 3), 6);
    }
  AppendSquare(s, 40, 216, 6, kSettle);
  // Dips past the midpoint, inside the band, that return to the level they left.
  for (int dip : {110, 120, 127, 129, 140})
    for (size_t n : {1, 2, 3}) {
      Append(s, 216, 20);
      Append(s, static_cast<uint8_t>(dip), n);
      Append(s, 216, 20);
      Append(s, 40, 20);
      Append(s, static_cast<uint8_t>(256 - dip), n);
      Append(s, 40, 20);
    }
  for (int rest : {126, 127, 128, 129, 130})
    for (size_t n : {1, 2, 3, 5, 40, 900}) {
      Append(s, 40, 6);
      Append(s, static_cast<uint8_t>(rest), n);
      Append(s, 216, 6);
      Append(s, static_cast<uint8_t>(rest), n);
    }
  return s;
}

// The square with each edge passing through up to three samples between the levels, drawn
// from a few values, so that smoothed windows across a change of value meet the same average
// from different samples before it and at its centre.
std::vector<uint8_t> SteppedEdges() {
  std::vector<uint8_t> s;
  AppendSquare(s, 48, 208, 7, kSettle);
  const uint8_t between[] = {88, 108, 128, 148, 168};
  std::uniform_int_distribution<int> steps(0, 3), pick(0, 4), half(3, 8);
  bool high = true;
  while (s.size() < 3 * kSettle) {
    for (int k = steps(Random()); k > 0; --k) s.push_back(between[pick(Random())]);
    Append(s, high ? 208 : 48, static_cast<size_t>(half(Random())));
    high = !high;
  }
  return s;
}

// Halves of two samples between samples inside the dead band, where a smoothed window ends
// off the settled run; now and then one whose samples are a level off, by turns, such that
// every window around them averages as the usual half does: the same averages, with a sample
// at their centre that moves the level.
std::vector<uint8_t> SameAveragesOtherCentre() {
  std::vector<uint8_t> s;
  AppendSquare(s, 48, 208, 7, kSettle);
  for (int half = 1; half <= 6000; ++half) {
    const bool odd = half % 700 == 0;
    Append(s, 48, 6);
    for (int v : {odd ? 124 : 125, 208, odd ? 209 : 208, odd ? 123 : 125}) s.push_back(static_cast<uint8_t>(v));
    Append(s, 48, 6);
    Append(s, 208, 6);
    for (int v : {odd ? 131 : 130, 48, odd ? 47 : 48, odd ? 132 : 130}) s.push_back(static_cast<uint8_t>(v));
    Append(s, 208, 6);
  }
  return s;
}

// Halves whose heights repeat by turns, two and then three of them, with the levels off the
// range's centre, so that the band after each half takes a few values again and again; then
// a height met once between the repeating ones.
std::vector<uint8_t> RepeatingPeaks() {
  std::vector<uint8_t> s;
  AppendSquare(s, 47, 209, 6, kSettle);
  for (int k = 0; k < 4000; ++k) {
    Append(s, static_cast<uint8_t>(k % 2 ? 45 : 50), 6);
    Append(s, static_cast<uint8_t>(k % 2 ? 206 : 211), 6);
  }
  for (int k = 0; k < 6000; ++k) {
    Append(s, static_cast<uint8_t>(44 + 3 * (k % 3)), 7);
    Append(s, static_cast<uint8_t>(k == 3000 ? 190 : 200 + 5 * (k % 3)), 5);
  }
  return s;
}

std::vector<uint8_t> Constants() {
  std::vector<uint8_t> s;
  Append(s, 128, 20000);
  Append(s, 0, 20000);
  Append(s, 255, 20000);
  Append(s, 127, 20000);
  return s;
}

TEST(RobustEdgesFastPath, SameCrossingsAsTheRule) {
  const struct {
    std::string name;
    std::vector<uint8_t> samples;
  } inputs[] = {
      {"every run length", EveryRunLength()},
      {"band edges", BandEdges()},
      {"noise of one level now and then", Noisy(1, 10)},
      {"noise of one level", Noisy(1, 60)},
      {"noise of eight levels", Noisy(8, 100)},
      {"noise of sixty levels", Noisy(60, 30)},
      {"DC shifts", DcShifts()},
      {"pauses while settling", PausesWhileSettling()},
      {"heights and pauses", HeightsAndPauses()},
      {"stepped edges", SteppedEdges()},
      {"same averages, other centre", SameAveragesOtherCentre()},
      {"repeating peaks", RepeatingPeaks()},
      {"constants", Constants()},
      {"ramps", Ramps()},
      {"mixed bytes", MixedBytes(70000)},
      {"mixed bytes near 128", MixedBytes(70000, 128)},
  };
  std::vector<EdgeSettings> settings(9);
  settings[1].rate = 11025;
  settings[1].hysteresis = 0.1;
  settings[2].fixed_treshold = 127;
  settings[3].fixed_treshold = 0;
  settings[4].fixed_treshold = 254;
  settings[5].hysteresis = 0;
  settings[5].min_half_cycles = 0;  // every crossing kept, none merged
  settings[6].rate = 123156;
  settings[7].fixed_treshold = 128;
  settings[7].min_half_cycles = 0;
  settings[8].peak_band = 0;  // neither the band after the last peak nor smoothing
  settings[8].smooth_from_rate = 0;
  for (const auto& input : inputs) {
    for (size_t k = 0; k < settings.size(); ++k) {
      const Found rule = FindAll(input.samples, settings[k], false, input.samples.size() + 1);
      for (size_t stretch : {input.samples.size() + 1, size_t{1}, size_t{7}, size_t{8}, size_t{9},
                             size_t{64}, size_t{4097}}) {
        SCOPED_TRACE(input.name + ", settings " + std::to_string(k) + ", stretches of " +
                     std::to_string(stretch));
        const Found fast = FindAll(input.samples, settings[k], true, stretch);
        ExpectSame(fast, rule);
      }
    }
  }
}

// Inputs too short for the levels to settle, down to none, agree too.
TEST(RobustEdgesFastPath, ShortInputs) {
  for (size_t n : ChunkLengths(8, 40)) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> s;
    AppendSquare(s, 10, 240, 3, n);
    ExpectSame(FindAll(s, EdgeSettings{}, true, n + 1), FindAll(s, EdgeSettings{}, false, n + 1));
  }
}

// Before the signal first reaches the far side of a fixed midpoint, the high level is pushed
// out one value at a time while the dead band, which it sets, decides which low samples the
// low level follows; one wave at the end shows the levels. Many short random walks of single
// steps below the midpoint of 127.5, each value held one to four samples, and their mirror
// images above it.
TEST(RobustEdgesFastPath, WalksBelowAFixedMidpoint) {
  EdgeSettings fixed;
  fixed.fixed_treshold = 127;
  fixed.min_half_cycles = 0;
  std::uniform_int_distribution<int> step(-1, 1), hold(1, 4), start(60, 127);
  for (int walk = 0; walk < 200; ++walk) {
    SCOPED_TRACE(walk);
    std::vector<uint8_t> s;
    Append(s, static_cast<uint8_t>(start(Random()) / 2), 20);
    int v = start(Random());
    while (s.size() < 3000) {
      v = std::clamp(v + step(Random()), 60, 127);
      Append(s, static_cast<uint8_t>(v), static_cast<size_t>(hold(Random())));
    }
    Append(s, 255, 30);
    Append(s, 0, 30);
    std::vector<uint8_t> above(s.size());  // the same walk mirrored above the midpoint
    std::transform(s.begin(), s.end(), above.begin(), [](uint8_t x) { return 255 - x; });
    for (const auto* input : {&s, &above})
      for (const EdgeSettings& settings : {fixed, EdgeSettings{}})
        ExpectSame(FindAll(*input, settings, true, input->size() + 1),
                   FindAll(*input, settings, false, input->size() + 1));
  }
}

// The streamed glitch merge against the rule over the whole list: gaps just under, at and just
// over the shortest half, runs of glitches of both parities, and lengths from none on.
TEST(RobustEdgesFastPath, StreamedMergeAsTheRule) {
  const double least = 3;
  const double gaps[] = {std::nextafter(least, 0.0), least, std::nextafter(least, 9.0), 0.5, 10};
  std::uniform_int_distribution<int> pick(0, 4);
  for (size_t n : ChunkLengths(8, 20000)) {
    std::vector<Crossing> in;
    double at = 0;
    for (size_t k = 0; k < n; ++k) {
      at += gaps[pick(Random())];
      in.push_back({at, k % 2 == 0});
    }
    CrossingList out;
    GlitchMerger merger(least, out);
    for (const Crossing& c : in) merger.Put(c);
    merger.Finish();
    const std::vector<Crossing>& fast = out.crossings;
    const std::vector<Crossing> rule = MergeGlitches(in, least);
    ASSERT_EQ(fast.size(), rule.size()) << n;
    for (size_t k = 0; k < rule.size(); ++k) {
      ASSERT_EQ(fast[k].at, rule[k].at) << n << " crossing " << k;
      ASSERT_EQ(fast[k].rising, rule[k].rising) << n << " crossing " << k;
    }
  }
}

}  // namespace
