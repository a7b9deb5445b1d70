#include "shared/robust_pulses.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "shared/tap_file.h"

namespace {

// A length this close to whole samples is taken as whole samples.
constexpr double kWholeSlack = 1e-3;

// `samples` in TAP units. A pulse of whole samples, as a sound file written from a TAP file
// holds (the writer cuts each pulse to whole samples), is rounded up: the units that cover its
// samples give the same samples when written again, so round trips do not drift. Any other
// pulse is rounded to the nearest unit.
int64_t UnitsOf(double samples, double units_per_sample) {
  const double whole = std::round(samples);
  if (std::fabs(samples - whole) < kWholeSlack)
    return static_cast<int64_t>(std::ceil(whole * units_per_sample));
  return std::llround(samples * units_per_sample);
}

// Lengths below this many samples take UnitsOfFast's integer path: their units stay far below
// 2^52 at any rate, so every step there is exact.
constexpr double kFastLimit = 2147483648.0;

// A double from 0 to 2^51 to the nearest whole number, ties to even (kRoundingShift, beside
// the edges' level grid).
inline double NearestEven(double x) { return (x + kRoundingShift) - kRoundingShift; }

// UnitsOf with the same results, bit for bit, without the library's rounding calls or a branch
// (real samplings mix whole and fractional pulses at random, which a branch would mispredict).
// For a length from 0 on: rounding ties to even differs from std::round only at an exact half,
// which is not within the slack of whole samples either way, so the test for whole samples and
// the whole number are the same. The units u are then rounded up (one more than the nearest n
// when n < u, as std::ceil) or to the nearest (one more when u - n is exactly a half, half away
// from zero as std::llround); u - n is exact, the two being within a half of each other.
inline int64_t UnitsOfFast(double samples, double units_per_sample) {
  if (!(samples >= 0 && samples < kFastLimit)) [[unlikely]]
    return UnitsOf(samples, units_per_sample);
  const double nearest = NearestEven(samples);
  const bool whole = std::fabs(samples - nearest) < kWholeSlack;
  const double units = (whole ? nearest : samples) * units_per_sample;
  const double n = NearestEven(units);
  const double left = units - n;
  const bool up = (whole & (left > 0)) | (!whole & (left == 0.5));
  return static_cast<int64_t>(n) + (up ? 1 : 0);
}

// Whether the pulse from `s` to `e`, its halves meeting at `m`, after which the next crossing
// is `n`, and before which the pulse from `s2` to `s` (halves meeting at `m1`), is taken as twice
// its first half (see RobustPulseUnits); `units` then holds that.
bool BeforePause(double s2, double m1, double s, double m, double e, double n, double units_per_sample,
                 double apart, int64_t& units) {
  if (!(apart > 0) || !(n - e > kPauseOfPulses * (e - s)) || !(std::fabs((e - m) - (m - s)) > apart)) return false;
  // The midpoint must have split the pulse before evenly, else the halves tell nothing.
  if (!(std::fabs((s - m1) - (m1 - s2)) <= kEvenHalves)) return false;
  const int64_t measured = UnitsOf(e - s, units_per_sample);
  const int64_t twice = UnitsOf(2 * (m - s), units_per_sample);
  if (measured < 0 || measured > 255 || twice < 0 || twice > 255) return false;
  units = twice;
  return true;
}

// TAP units in one sample at `rate` Hz.
double UnitsPerSample(int32_t rate) { return kC64Clock / (static_cast<double>(rate) * kTapUnitCycles); }

}  // namespace

double PolarityMostSamples(int32_t rate) { return kPolarityMostCycles * rate / kC64Clock; }

int64_t SumSteps(double difference, double most) {
  const double steps = std::min(std::fabs(difference), most) * kPolaritySumSteps;
  return steps < kRoundingShift / 2 ? static_cast<int64_t>(NearestEven(steps)) : static_cast<int64_t>(kRoundingShift);
}

bool PulsesEndRising(const std::vector<Crossing>& crossings, int32_t rate) {
  // The halves between the crossings, paired both ways: a pulse's two halves are alike, those
  // of neighbouring pulses need not be.
  const double most = PolarityMostSamples(rate);
  int64_t ending_falling = 0, ending_rising = 0;
  for (size_t k = 2; k < crossings.size(); ++k) {
    const double first = crossings[k - 1].at - crossings[k - 2].at;
    const double second = crossings[k].at - crossings[k - 1].at;
    (crossings[k].rising ? ending_rising : ending_falling) += SumSteps(first - second, most);
  }
  return EndRisingOf(ending_falling, ending_rising);
}

std::vector<int64_t> RobustPulseUnits(const std::vector<Crossing>& crossings, int64_t samples,
                                      int32_t rate, bool end_rising, double halves_apart) {
  const double units_per_sample = UnitsPerSample(rate);
  std::vector<int64_t> units;
  double from = 0;
  for (size_t j = 0; j < crossings.size(); ++j) {
    const Crossing& c = crossings[j];
    if (c.rising != end_rising) continue;
    int64_t u = UnitsOf(c.at - from, units_per_sample);
    // The crossings alternate: a pulse ending at j began at j - 2, its halves meeting at j - 1.
    if (j >= 4 && j + 1 < crossings.size())
      BeforePause(crossings[j - 4].at, crossings[j - 3].at, crossings[j - 2].at, crossings[j - 1].at, c.at,
                  crossings[j + 1].at, units_per_sample, halves_apart, u);
    units.push_back(u);
    from = c.at;
  }
  units.push_back(UnitsOf(static_cast<double>(samples) - from, units_per_sample));
  return units;
}

void AppendPulseBytes(std::vector<uint8_t>& bytes, int64_t units) {
  if (units <= 255) {
    bytes.push_back(static_cast<uint8_t>(units));
    return;
  }
  const int64_t zeros = units / kTapZeroUnits;
  bytes.insert(bytes.end(), static_cast<size_t>(zeros == 0 ? 1 : zeros), 0);
}

RobustPulseBytes::RobustPulseBytes(int32_t rate, int64_t expected_samples, bool piece, double halves_apart)
    : units_per_sample_(UnitsPerSample(rate)),
      most_difference_(PolarityMostSamples(rate)),
      piece_(piece),
      halves_apart_(halves_apart) {
  // A pulse spans two halves of at least the glitch length, several samples at any rate; the
  // streams grow beyond this when a tape holds shorter ones.
  const size_t expected = static_cast<size_t>(std::max<int64_t>(expected_samples, 0) / 8 + 64);
  for (std::vector<uint8_t>& b : bytes_) b.reserve(expected);
}

void RobustPulseBytes::Put(const Crossing* c, size_t n) {
  // A piece's first crossing of each polarity (its first two, as they alternate) begins that
  // polarity's first pulse; the first four are left to Join, which has the crossings before
  // them that their pulses and the mend before a pause need; the sums begin after them.
  while (piece_ && count_ < kOpening && n > 0) {
    first_[count_] = *c;
    ++count_;
    older2_ = older1_;
    older1_ = earlier_;
    earlier_ = before_;
    before_ = last_;
    last_ = c->at;
    from_[c->rising ? 1 : 0] = c->at;
    ++c;
    --n;
  }
  // The state in locals and the bytes written through pointers: a byte store may alias any
  // member, which would make the loop reload them all after every pulse. Each stream gets room
  // for one byte a crossing and is cut back to what was written at the end.
  if (piece_ && count_ == kOpening && n > 0) first_[kOpening] = *c;
  double older2 = older2_, older1 = older1_, earlier = earlier_, before = before_, last = last_;
  int64_t ending[2] = {ending_[0], ending_[1]};
  double from[2] = {from_[0], from_[1]};
  size_t count = count_;
  const double units_per_sample = units_per_sample_, most = most_difference_;
  size_t used[2] = {bytes_[0].size(), bytes_[1].size()};
  uint8_t* out[2];
  for (int s = 0; s < 2; ++s) {
    bytes_[s].resize(used[s] + n);
    out[s] = bytes_[s].data();
  }
  size_t k = 0;
  // Pairs of crossings whose pulses are one byte each, with the polarities in fixed roles (a
  // stream's crossings alternate), so that every value stays in a register; anything else goes
  // to the loop below.
  if (n >= 2) {
    const int a = c[0].rising ? 1 : 0, b = 1 - a;
    double from_a = from[a], from_b = from[b];
    int64_t ending_a = ending[a], ending_b = ending[b];
    size_t used_a = used[a], used_b = used[b];
    uint8_t* const out_a = out[a];
    uint8_t* const out_b = out[b];
    for (; k + 1 < n; k += 2) {
      if (c[k].rising != (a == 1) || c[k + 1].rising != (b == 1)) break;
      const double at1 = c[k].at, at2 = c[k + 1].at;
      // A pause after either pulse goes to the loop below, which mends the pulse before it.
      if (at1 - last > kPauseOfPulses * (last - earlier) || at2 - at1 > kPauseOfPulses * (at1 - before)) break;
      const int64_t units1 = UnitsOfFast(at1 - from_a, units_per_sample);
      const int64_t units2 = UnitsOfFast(at2 - from_b, units_per_sample);
      if (!(units1 >= 0 && units1 <= 255 && units2 >= 0 && units2 <= 255)) break;
      if (count + 1 >= 3) ending_a += SumSteps((last - before) - (at1 - last), most);
      if (count + 2 >= 3) ending_b += SumSteps((at1 - last) - (at2 - at1), most);
      count += 2;
      older2 = earlier;
      older1 = before;
      earlier = last;
      before = at1;
      last = at2;
      from_a = at1;
      from_b = at2;
      out_a[used_a++] = static_cast<uint8_t>(units1);
      out_b[used_b++] = static_cast<uint8_t>(units2);
    }
    from[a] = from_a;
    from[b] = from_b;
    ending[a] = ending_a;
    ending[b] = ending_b;
    used[a] = used_a;
    used[b] = used_b;
  }
  for (; k < n; ++k) {
    const double at = c[k].at;
    const int rising = c[k].rising ? 1 : 0;
    // The pulse that ended at `last` (the other polarity's) when this crossing opens a pause.
    if (count >= 5) MendBeforePause(older2, older1, earlier, before, last, at, out[1 - rising], used[1 - rising]);
    // The sums of PulsesEndRising, in its order.
    if (++count >= 3) ending[rising] += SumSteps((last - before) - (at - last), most);
    older2 = older1;
    older1 = earlier;
    earlier = before;
    before = last;
    last = at;
    const int64_t units = UnitsOfFast(at - from[rising], units_per_sample);
    from[rising] = at;
    if (units >= 0 && units <= 255) {
      out[rising][used[rising]++] = static_cast<uint8_t>(units);
      continue;
    }
    std::vector<uint8_t>& bytes = bytes_[rising];
    bytes.resize(used[rising]);
    AppendPulseBytes(bytes, units);
    used[rising] = bytes.size();
    bytes.resize(used[rising] + (n - k));
    out[rising] = bytes.data();
  }
  for (int s = 0; s < 2; ++s) bytes_[s].resize(used[s]);
  older2_ = older2;
  older1_ = older1;
  earlier_ = earlier;
  before_ = before;
  last_ = last;
  ending_[0] = ending[0];
  ending_[1] = ending[1];
  from_[0] = from[0];
  from_[1] = from[1];
  count_ = count;
}

void RobustPulseBytes::MendBeforePause(double older2, double older1, double earlier, double before, double last,
                                       double at, uint8_t* out, size_t used) const {
  int64_t units = 0;
  if (used > 0 && BeforePause(older2, older1, earlier, before, last, at, units_per_sample_, halves_apart_, units))
    out[used - 1] = static_cast<uint8_t>(units);
}

void RobustPulseBytes::Join(const RobustPulseBytes& piece) {
  const size_t opening = std::min<size_t>(piece.count_, kOpening);
  Put(piece.first_, opening);
  if (piece.count_ <= opening) return;
  // The piece's next crossing may open a pause after the pulse that ended at its last opening
  // one, here.
  if (count_ >= 5) {
    std::vector<uint8_t>& bytes = bytes_[piece.first_[kOpening - 1].rising ? 1 : 0];
    MendBeforePause(older2_, older1_, earlier_, before_, last_, piece.first_[kOpening].at, bytes.data(),
                    bytes.size());
  }
  for (int s = 0; s < 2; ++s) {
    bytes_[s].insert(bytes_[s].end(), piece.bytes_[s].begin(), piece.bytes_[s].end());
    ending_[s] += piece.ending_[s];
    from_[s] = piece.from_[s];
  }
  older2_ = piece.older2_;
  older1_ = piece.older1_;
  earlier_ = piece.earlier_;
  before_ = piece.before_;
  last_ = piece.last_;
  count_ += piece.count_ - opening;
}

void RobustPulseBytes::Finish(int64_t samples) {
  for (int rising = 0; rising < 2; ++rising)
    AppendPulseBytes(bytes_[rising], UnitsOfFast(static_cast<double>(samples) - from_[rising], units_per_sample_));
  end_rising_ = EndRisingOf(ending_[0], ending_[1]);
  bytes_[!end_rising_] = {};
}
