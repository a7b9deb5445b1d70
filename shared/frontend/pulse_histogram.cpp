/*
 * Sorts TAP pulse bytes into two-unit rows and renders the counts as a text chart. The marks come
 * from the caller, with RomLoaderMarks as one source, and no state is kept between calls.
 */
#include "shared/frontend/pulse_histogram.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "shared/run/console_text.h"

namespace {

// Units per row, and the longest bar.
constexpr int kBucket = 2;
constexpr size_t kBarWidth = 50;
// The ROM loader's waves in 3.5 MHz T-states, and T-states per TAP unit.
constexpr double kRomWaves[3] = {1232, 1792, 2352};
constexpr double kTStatesPerUnit = 8 * 3.5524;

}  // namespace

std::vector<HistogramMark> RomLoaderMarks() {
  return {{"ROM short", kRomWaves[0] / kTStatesPerUnit},
          {"ROM medium", kRomWaves[1] / kTStatesPerUnit},
          {"ROM long", kRomWaves[2] / kTStatesPerUnit}};
}

std::string PulseHistogram(const std::vector<uint8_t>& pulses, const std::vector<HistogramMark>& marks,
                           const std::string& how) {
  // Byte 255 lands in row 127, the last one; zero bytes are counted apart and never reach row 0.
  std::array<uint64_t, 256 / kBucket> rows{};
  uint64_t overlong = 0;
  for (uint8_t p : pulses) {
    if (p == 0)
      ++overlong;
    else
      ++rows[p / kBucket];
  }
  std::string out = how + "\n";
  out += Format("%zu pulses, in TAP units of 8 C64 cycles\n", pulses.size());
  // Starting `first` past the end keeps `first <= last` false when no row is filled, which also
  // keeps `most` above zero for the division.
  size_t first = rows.size(), last = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (rows[r] == 0) continue;
    first = std::min(first, r);
    last = r;
  }
  if (first <= last) {
    const uint64_t most = *std::max_element(rows.begin(), rows.end());
    out += "  units     count\n";
    for (size_t r = first; r <= last; ++r) {
      const int lo = static_cast<int>(r) * kBucket, hi = lo + kBucket - 1;
      // A filled row shows at least one '#': 1 pulse against a fullest row of 200 gives 50 / 200 =
      // 0, raised to 1.
      const size_t bar = rows[r] == 0 ? 0 : std::max<size_t>(1, static_cast<size_t>(rows[r] * kBarWidth / most));
      std::string line = Format("  %3d-%3d %9llu", lo, hi, static_cast<unsigned long long>(rows[r]));
      if (bar > 0) line += " " + std::string(bar, '#');
      for (const HistogramMark& m : marks) {
        // Rounding keeps a mark from falling between rows: 43.6 becomes 44 and lands in 44-45.
        // Marks outside the printed rows are dropped.
        const long at = std::lround(m.units);
        if (at >= lo && at <= hi) line += Format(" <- %s (%.1f)", m.name.c_str(), m.units);
      }
      out += line + "\n";
    }
  }
  out += Format("  overlong (0 bytes): %llu\n", static_cast<unsigned long long>(overlong));
  return out;
}
