#include "rlmgrab/slide_fast.h"

#include <bit>
#include <cmath>

#include "rlmgrab/tap_scan.h"
#include "rlmgrab/wave_stream.h"

namespace rlmgrab {

namespace {

// Waves worked out at once.
constexpr int32_t kWaves = 64;

// The number of pulse bytes 1 to 255 whose wave is at most `limit` (the waves grow with the byte).
uint8_t TapCut(int64_t limit) {
  int32_t n = 0;
  while (n < 255 && kTapWave[n + 1] <= limit) ++n;
  return static_cast<uint8_t>(n);
}

// The next kWaves waves from g.cur, when all of them end before the end of the stream: bit i
// of *bits set when wave i is above `treshold`, of *gaps when above `gap`, and true; false
// otherwise. The stream is left where it stands; `v` keeps what Total needs.
struct Waves {
  int64_t w[kWaves];           // VOC: the waves
  const uint8_t* p = nullptr;  // TAP: the pulse bytes
};
bool NextWaves(Grab& g, int64_t treshold, int64_t gap, uint8_t bit_cut, uint8_t gap_cut, Waves& v,
               uint64_t* bits, uint64_t* gaps) {
  if (g.tap) {
    if (g.rawlen - g.cur < kWaves) return false;
    v.p = TapBytes(g) + g.cur;
    const TapClasses m = TapClasses64(v.p, bit_cut, gap_cut);
    const int32_t zero = TapZeroWave(g);
    *bits = m.above1 | (zero > treshold ? m.zeros : 0);
    *gaps = m.above2 | (zero > gap ? m.zeros : 0);
    return true;
  }
  if (!ListVocWaveEnds(g, kWaves)) return false;
  const int32_t* list = EdgeList(g.edge) + g.edge.at;
  // The count table looked up here once, not for every wave.
  const int32_t table =
      g.count_waves_cycle == g.cycle ? static_cast<int32_t>(g.count_waves.size()) : 0;
  const int32_t* waves = g.count_waves.data();
  int32_t from = g.cur;
  uint64_t b = 0, gp = 0;
  for (int32_t i = 0; i < kWaves; ++i) {
    const int32_t c = list[i] - from;
    v.w[i] = c < table ? waves[c] : CountWave(g, c);
    from = list[i];
    b |= static_cast<uint64_t>(v.w[i] > treshold) << i;
    gp |= static_cast<uint64_t>(v.w[i] > gap) << i;
  }
  *bits = b;
  *gaps = gp;
  return true;
}

// The sum of the first n waves of the latest NextWaves.
int64_t Total(const Grab& g, const Waves& v, int32_t n) {
  if (g.tap) return TapWaveSum(v.p, n, TapZeroWave(g));
  int64_t total = 0;
  for (int32_t i = 0; i < n; ++i) total += v.w[i];
  return total;
}

// Moves the stream past its next n waves (n below kWaves, all of them listed by NextWaves).
void Skip(Grab& g, int32_t n) {
  if (g.tap) {
    g.cur += n;
    g.last = g.cur - 1;
  } else {
    TakeVocWaves(g, n);
  }
}

}  // namespace

void WaveSlide(Grab& g, uint8_t pattern, int32_t bit1, int32_t addbit) {
  if (!g.dataleft || addbit < 0 || addbit > 8) return;
  // The bytes read at positions 0 to positions - 1 lie in the kWaves waves.
  const int32_t positions = kWaves - 8 - addbit + 1;
  const int64_t treshold = g.bittresh, gap = 2 * static_cast<int64_t>(bit1);
  const uint8_t bit_cut = TapCut(treshold), gap_cut = TapCut(gap);
  uint64_t pattern_bits[8];  // bit j of the pattern in every bit
  for (int32_t j = 0; j < 8; ++j) pattern_bits[j] = (pattern >> j) & 1 ? ~uint64_t{0} : 0;
  Waves v;
  uint64_t bits = 0, gaps = 0;
  while (NextWaves(g, treshold, gap, bit_cut, gap_cut, v, &bits, &gaps)) {
    // Position i holds a lead-in byte when its data waves i + addbit .. i + addbit + 7 are
    // the pattern and its last additional wave (i + addbit - 1) is a 1 bit.
    uint64_t found = (uint64_t{1} << positions) - 1;
#pragma GCC unroll 8
    for (int32_t j = 0; j < 8; ++j) found &= ~(bits ^ pattern_bits[j]) >> (addbit + j);
    if (addbit > 0) found &= bits >> (addbit - 1);
    const int32_t n = found != 0 ? std::countr_zero(found) : positions;
    if (n == 0) return;
    const int64_t total = Total(g, v, n);
    // Adding the waves one by one must give what adding their sum gives.
    if (g.pause != std::trunc(g.pause) || std::fabs(g.pause) + static_cast<double>(total) >= 9.0e15)
      return;
    // The bytes read at positions 0 to n - 1 span the waves 0 to n + addbit + 6.
    const int32_t spanned = n + addbit + 7;
    if (gaps & (spanned == 64 ? ~uint64_t{0} : (uint64_t{1} << spanned) - 1)) g.overflow = 1;
    if (addbit > 0) g.addbit_value = static_cast<uint8_t>((bits >> (n + addbit - 2)) & 1);
    g.pause += static_cast<double>(total);
    Skip(g, n);
    if (n < positions) return;
  }
}

}  // namespace rlmgrab
