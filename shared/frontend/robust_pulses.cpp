#include "shared/frontend/robust_pulses.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "shared/formats/tap_file.h"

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

// The units of the pulse that ended at r.end taken as twice its first half, when crossing
// `next` opens a pause after it (see RobustPulseUnits; `apart` is its `halves_apart`); none
// where the pulse stays as measured.
std::optional<int64_t> UnitsBeforePause(const RecentPulses& r, double next, double units_per_sample,
                                        double apart) {
  if (!(apart > 0) || !(next - r.end > kPauseOfPulses * (r.end - r.start)) ||
      !(std::fabs((r.end - r.middle) - (r.middle - r.start)) > apart))
    return std::nullopt;
  // The midpoint must have split the pulse before evenly, else the halves tell nothing.
  if (!(std::fabs((r.start - r.middle_before) - (r.middle_before - r.start_before)) <= kEvenHalves))
    return std::nullopt;
  const int64_t measured = UnitsOf(r.end - r.start, units_per_sample);
  const int64_t twice = UnitsOf(2 * (r.middle - r.start), units_per_sample);
  if (measured < 0 || measured > 255 || twice < 0 || twice > 255) return std::nullopt;
  return twice;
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
    if (j >= 4 && j + 1 < crossings.size()) {
      const RecentPulses recent{crossings[j - 4].at, crossings[j - 3].at, crossings[j - 2].at, crossings[j - 1].at,
                                c.at};
      if (const std::optional<int64_t> twice =
              UnitsBeforePause(recent, crossings[j + 1].at, units_per_sample, halves_apart))
        u = *twice;
    }
    units.push_back(u);
    from = c.at;
  }
  units.push_back(UnitsOf(static_cast<double>(samples) - from, units_per_sample));
  return units;
}

void AppendPulseBytes(std::vector<uint8_t>& bytes, int64_t units) {
  const TapPulseBytes pulse = TapBytesOf(units);
  bytes.insert(bytes.end(), static_cast<size_t>(pulse.count), pulse.value);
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

namespace {

// What RobustPulseBytes measures with: TAP units in a sample, the most a difference counts
// (PolarityMostSamples) and its halves_apart.
struct PulseScale {
  double units_per_sample = 0, most = 0, halves_apart = 0;
};

// When crossing `next` opens a pause after the pulse that ended at r.end (the last byte of its
// stream `out`, `used` long), that pulse as twice its first half, where RobustPulseUnits takes
// it so.
void MendBeforePause(const RecentPulses& r, double next, const PulseScale& scale, uint8_t* out, size_t used) {
  if (used == 0) return;
  if (const std::optional<int64_t> twice = UnitsBeforePause(r, next, scale.units_per_sample, scale.halves_apart))
    out[used - 1] = static_cast<uint8_t>(*twice);
}

// RobustPulseBytes's state while Put takes a stretch of crossings, held in locals: the bytes
// are written through pointers, and a byte store may alias any member, which would make the
// loops reload them all after every pulse. Each stream `out` has room for one byte a crossing
// past its `used` bytes.
struct Stretch {
  RecentPulses recent;
  int64_t ending[2] = {0, 0};
  double from[2] = {0, 0};
  size_t count = 0;
  size_t used[2] = {0, 0};
  uint8_t* out[2] = {nullptr, nullptr};
};

// Takes pairs of crossings from `c` (`n`, at least 2) whose pulses are one byte each, with the
// polarities in fixed roles (a stream's crossings alternate), so that every value stays in a
// register. Returns the crossings taken; it stops before anything else (a pause, a longer
// pulse), which PutEach takes.
size_t PutOneBytePairs(Stretch& s, const Crossing* c, size_t n, const PulseScale& scale) {
  const int a = c[0].rising ? 1 : 0, b = 1 - a;
  RecentPulses r = s.recent;
  double from_a = s.from[a], from_b = s.from[b];
  int64_t ending_a = s.ending[a], ending_b = s.ending[b];
  size_t used_a = s.used[a], used_b = s.used[b];
  uint8_t* const out_a = s.out[a];
  uint8_t* const out_b = s.out[b];
  size_t count = s.count;
  size_t k = 0;
  for (; k + 1 < n; k += 2) {
    if (c[k].rising != (a == 1) || c[k + 1].rising != (b == 1)) break;
    const double at1 = c[k].at, at2 = c[k + 1].at;
    // A pause after either pulse goes to PutEach, which mends the pulse before it.
    if (at1 - r.end > kPauseOfPulses * (r.end - r.start) || at2 - at1 > kPauseOfPulses * (at1 - r.middle)) break;
    const int64_t units1 = UnitsOfFast(at1 - from_a, scale.units_per_sample);
    const int64_t units2 = UnitsOfFast(at2 - from_b, scale.units_per_sample);
    if (!(units1 >= 0 && units1 <= 255 && units2 >= 0 && units2 <= 255)) break;
    if (count + 1 >= 3) ending_a += SumSteps((r.end - r.middle) - (at1 - r.end), scale.most);
    if (count + 2 >= 3) ending_b += SumSteps((at1 - r.end) - (at2 - at1), scale.most);
    count += 2;
    r = r.Then(at1).Then(at2);
    from_a = at1;
    from_b = at2;
    out_a[used_a++] = static_cast<uint8_t>(units1);
    out_b[used_b++] = static_cast<uint8_t>(units2);
  }
  s.recent = r;
  s.from[a] = from_a;
  s.from[b] = from_b;
  s.ending[a] = ending_a;
  s.ending[b] = ending_b;
  s.used[a] = used_a;
  s.used[b] = used_b;
  s.count = count;
  return k;
}

// Takes the crossings of `c` (`n`) one by one: their pulses' bytes, the mend before a pause and
// the sums of PulsesEndRising, in its order. `bytes` are the two streams `s` writes.
void PutEach(Stretch& s, const Crossing* c, size_t n, const PulseScale& scale, std::vector<uint8_t>* bytes) {
  for (size_t k = 0; k < n; ++k) {
    const double at = c[k].at;
    const int rising = c[k].rising ? 1 : 0;
    const RecentPulses& r = s.recent;
    // The pulse that ended at r.end (the other polarity's) when this crossing opens a pause.
    if (s.count >= 5) MendBeforePause(r, at, scale, s.out[1 - rising], s.used[1 - rising]);
    // The sums of PulsesEndRising, in its order.
    if (++s.count >= 3) s.ending[rising] += SumSteps((r.end - r.middle) - (at - r.end), scale.most);
    s.recent = r.Then(at);
    const int64_t units = UnitsOfFast(at - s.from[rising], scale.units_per_sample);
    s.from[rising] = at;
    if (units >= 0 && units <= 255) {
      s.out[rising][s.used[rising]++] = static_cast<uint8_t>(units);
      continue;
    }
    // A pulse of several bytes, with room made again for a byte a crossing left.
    std::vector<uint8_t>& stream = bytes[rising];
    stream.resize(s.used[rising]);
    AppendPulseBytes(stream, units);
    s.used[rising] = stream.size();
    stream.resize(s.used[rising] + (n - k));
    s.out[rising] = stream.data();
  }
}

}  // namespace

size_t RobustPulseBytes::TakeOpening(const Crossing* c, size_t n) {
  // A piece's first crossing of each polarity (its first two, as they alternate) begins that
  // polarity's first pulse; the first four are left to Join, which has the crossings before
  // them that their pulses and the mend before a pause need; the sums begin after them.
  size_t kept = 0;
  for (; piece_ && count_ < kOpening && kept < n; ++kept) {
    first_[count_++] = c[kept];
    recent_ = recent_.Then(c[kept].at);
    from_[c[kept].rising ? 1 : 0] = c[kept].at;
  }
  return kept;
}

void RobustPulseBytes::Put(const Crossing* c, size_t n) {
  const size_t kept = TakeOpening(c, n);
  c += kept;
  n -= kept;
  if (piece_ && count_ == kOpening && n > 0) first_[kOpening] = *c;
  Stretch s;
  s.recent = recent_;
  s.count = count_;
  for (int k = 0; k < 2; ++k) {
    s.ending[k] = ending_[k];
    s.from[k] = from_[k];
    s.used[k] = bytes_[k].size();
    bytes_[k].resize(s.used[k] + n);
    s.out[k] = bytes_[k].data();
  }
  const PulseScale scale{units_per_sample_, most_difference_, halves_apart_};
  const size_t paired = n >= 2 ? PutOneBytePairs(s, c, n, scale) : 0;
  PutEach(s, c + paired, n - paired, scale, bytes_);
  for (int k = 0; k < 2; ++k) {
    bytes_[k].resize(s.used[k]);
    ending_[k] = s.ending[k];
    from_[k] = s.from[k];
  }
  recent_ = s.recent;
  count_ = s.count;
}

void RobustPulseBytes::Join(const RobustPulseBytes& piece) {
  const size_t opening = std::min<size_t>(piece.count_, kOpening);
  Put(piece.first_, opening);
  if (piece.count_ <= opening) return;
  // The piece's next crossing may open a pause after the pulse that ended at its last opening
  // one, here.
  if (count_ >= 5) {
    std::vector<uint8_t>& bytes = bytes_[piece.first_[kOpening - 1].rising ? 1 : 0];
    MendBeforePause(recent_, piece.first_[kOpening].at, {units_per_sample_, most_difference_, halves_apart_},
                    bytes.data(), bytes.size());
  }
  for (int s = 0; s < 2; ++s) {
    bytes_[s].insert(bytes_[s].end(), piece.bytes_[s].begin(), piece.bytes_[s].end());
    ending_[s] += piece.ending_[s];
    from_[s] = piece.from_[s];
  }
  recent_ = piece.recent_;
  count_ += piece.count_ - opening;
}

void RobustPulseBytes::Finish(int64_t samples) {
  for (int rising = 0; rising < 2; ++rising)
    AppendPulseBytes(bytes_[rising], UnitsOfFast(static_cast<double>(samples) - from_[rising], units_per_sample_));
  end_rising_ = EndRisingOf(ending_[0], ending_[1]);
  bytes_[!end_rising_] = {};
}
