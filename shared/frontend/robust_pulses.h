// Pulses from the robust front end's crossings: the polarity that pairs a pulse's halves, each
// pulse in TAP units rounded once, and its pulse bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "shared/frontend/robust_edges.h"

// Whether the pulses of `crossings`, sampled at `rate` Hz (above 0), end at their rising
// crossings (the signal is upside down): true when pairing the halves that way makes the two
// halves of each pulse clearly more alike, their differences adding up to less than the
// other pairing's by at least one part in kPolarityMargin (else the pulses end at falling
// crossings, as without the robust front end). A difference counts at most
// kPolarityMostCycles, so that the long, random halves that noise makes in a silence weigh
// alike in either pairing instead of outweighing the signal. The differences are added in
// whole steps of 1 / kPolaritySumSteps of a sample, so that sums of a sampling's pieces add up
// to the same as the sum of the whole.
bool PulsesEndRising(const std::vector<Crossing>& crossings, int32_t rate);
constexpr double kPolarityMostCycles = 256;  // above the halves of any two bits of a loader
constexpr int64_t kPolarityMargin = 20;
// The choice from the two sums: pulses ending at rising crossings `rising`, at falling ones
// `falling` (both at least 0).
inline bool EndRisingOf(int64_t falling, int64_t rising) { return rising < falling - falling / kPolarityMargin; }
constexpr double kPolaritySumSteps = 65536;
// The most a difference counts at `rate` Hz (above 0), in samples.
double PolarityMostSamples(int32_t rate);
// `difference` (samples) without its sign and at most `most`, in those steps.
int64_t SumSteps(double difference, double most);

// A half longer than this many times the pulse before it is a pause.
constexpr double kPauseOfPulses = 4;
// A pulse whose halves differ by at most this many samples was split evenly by the midpoint.
constexpr double kEvenHalves = 1;

// The pulses between the falling crossings of `crossings` (the rising ones with `end_rising`),
// in samples at `rate` Hz (above 0), in TAP units, each whole pulse rounded once: to the
// nearest unit, or up when it spans whole samples (as a sound file written from a TAP file
// does), so that writing the units again gives the same samples. The first from sample 0, the
// last to `samples` (the sampling's end). A pulse of one byte that a pause follows, whose
// halves differ by more than `halves_apart` samples (above 0) while those of the pulse before
// it do not (the midpoint splits pulses evenly there), is twice its first half instead, when
// that is one byte too (see EdgeSettings::pause_halves_apart).
std::vector<int64_t> RobustPulseUnits(const std::vector<Crossing>& crossings, int64_t samples,
                                      int32_t rate, bool end_rising = false,
                                      double halves_apart = EdgeSettings{}.pause_halves_apart);

// Appends the pulse bytes of a pulse of `units` to `bytes`, as TapBytesOf (tap_file.h) gives
// them: the units when at most 255, else units / 2550 0 bytes, at least one.
void AppendPulseBytes(std::vector<uint8_t>& bytes, int64_t units);

// The last five crossings (samples), oldest first, as they bound the last two pulses of one
// polarity: the pulse from `start` to `end`, its halves meeting at `middle`, and the pulse
// before it, from `start_before` to `start`, its halves meeting at `middle_before`.
struct RecentPulses {
  double start_before = 0, middle_before = 0, start = 0, middle = 0, end = 0;
  // The five after the crossing `at`: those of the other polarity.
  RecentPulses Then(double at) const { return {middle_before, start, middle, end, at}; }
};

// The pulse bytes of crossings streamed to it, as AppendPulseBytes gives them for the units of
// RobustPulseUnits with the polarity of PulsesEndRising, without keeping the crossings: it
// builds the bytes of both polarities at once and keeps the chosen one.
class RobustPulseBytes final : public CrossingSink {
 public:
  // `rate` in Hz (above 0); `expected_samples` sizes the byte streams (0 when unknown).
  // A `piece` takes the crossings of a stretch inside a sampling: it leaves its first few
  // crossings (whose pulses begin before it) to Join, which puts them where it joins the piece.
  // `halves_apart` as for RobustPulseUnits.
  explicit RobustPulseBytes(int32_t rate, int64_t expected_samples = 0, bool piece = false,
                            double halves_apart = EdgeSettings{}.pause_halves_apart);
  void Put(const Crossing* c, size_t n) override;
  // Takes the crossings that `piece` (a piece, kept alive for the call) received as if they
  // came here next, and their bytes and sums: the same as putting them here one by one.
  void Join(const RobustPulseBytes& piece);
  // Ends the last pulse of each polarity at `samples` (the sampling's end) and chooses the
  // polarity. Called once, after the last crossing.
  void Finish(int64_t samples);
  // Whether the pulses end at their rising crossings (after Finish).
  bool EndRising() const { return end_rising_; }
  // The crossings received.
  size_t Crossings() const { return count_; }
  // The chosen polarity's pulse bytes, handed over (after Finish; once).
  std::vector<uint8_t> TakeBytes() { return std::move(bytes_[end_rising_]); }

 private:
  // Keeps a piece's first crossings of `c` (`n`) for Join. Returns how many it kept.
  size_t TakeOpening(const Crossing* c, size_t n);
  static constexpr size_t kOpening = 4;  // a piece's crossings that Join puts
  double units_per_sample_;
  double most_difference_;  // PolarityMostSamples
  bool piece_ = false;
  double halves_apart_ = 0;
  Crossing first_[kOpening + 1];  // a piece's first crossings
  size_t count_ = 0;
  RecentPulses recent_;                 // the five crossings before the next
  int64_t ending_[2] = {0, 0};          // PulsesEndRising's sums, by the ending crossing's rise
  double from_[2] = {0, 0};             // where each polarity's present pulse began
  std::vector<uint8_t> bytes_[2];       // each polarity's pulse bytes, by the ending rise
  bool end_rising_ = false;
};
