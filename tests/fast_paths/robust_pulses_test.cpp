// The robust front end's streamed pulse bytes against the rule over the whole list of crossings:
// the same polarity and, byte for byte, the same pulse bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "shared/frontend/robust_pulses.h"
#include "support/fast_path_inputs.h"

using fastpath::Random;

namespace {

// Halves that trip the rounding: whole samples, whole samples just inside and outside the
// slack taken as whole, exact halves (ties at one or two units a sample), long ones (0 bytes),
// and random lengths.
double PickHalf(std::mt19937& random) {
  std::uniform_int_distribution<int> kind(0, 7);
  std::uniform_int_distribution<int> whole(3, 14);
  switch (kind(random)) {
    case 0: return whole(random);
    case 1: return whole(random) + 0.001;
    case 2: return whole(random) - std::nextafter(0.001, 0.0);
    case 3: return whole(random) + 0.5;
    case 4: return whole(random) + 0.25;
    case 5: return 1000 + whole(random) * 97.5;
    default: return std::uniform_real_distribution<double>(0.3, 30)(random);
  }
}

TEST(RobustPulsesFastPath, StreamedBytesAsTheRule) {
  std::mt19937& random = Random();
  // 123156 Hz is one unit a sample and 61578 Hz two, where the halves above give exact ties.
  for (int32_t rate : {44100, 11025, 48000, 123156, 61578}) {
    for (size_t n : fastpath::ChunkLengths(4, 3000)) {
      // Pulses whose halves match in one pairing or the other, or in neither.
      const int lean = static_cast<int>(n % 3);
      std::vector<Crossing> crossings;
      double at = PickHalf(random);
      bool rising = n % 2 == 0;
      for (size_t k = 0; k < n; ++k) {
        crossings.push_back({at, rising});
        const double half = PickHalf(random);
        at += half;
        if (lean < 2 && (k % 2 == static_cast<size_t>(lean))) at += half;
        rising = !rising;
      }
      const int64_t samples = static_cast<int64_t>(std::ceil(at));
      const bool end_rising = PulsesEndRising(crossings, rate);
      std::vector<uint8_t> rule;
      for (int64_t u : RobustPulseUnits(crossings, samples, rate, end_rising)) AppendPulseBytes(rule, u);

      RobustPulseBytes streamed(rate, n % 2 ? samples : 0);
      std::uniform_int_distribution<size_t> stretch(0, 40);
      for (size_t k = 0; k < n;) {
        const size_t m = std::min(n - k, stretch(random));
        streamed.Put(crossings.data() + k, m);
        k += m;
      }
      streamed.Finish(samples);
      ASSERT_EQ(streamed.EndRising(), end_rising) << rate << " " << n;
      ASSERT_EQ(streamed.Crossings(), n);
      ASSERT_EQ(streamed.TakeBytes(), rule) << rate << " " << n;
    }
  }
}

// Pulses before pauses: runs of evenly split pulses, then one whose second half is longer by
// 1 to 4 samples, then a pause; the streamed bytes mend the same pulses as the rule, whether
// the crossings come in one stretch or many, and as pieces joined one after another.
TEST(RobustPulsesFastPath, PulsesBeforePausesAsTheRule) {
  std::mt19937& random = Random();
  std::uniform_real_distribution<double> half(3, 14), jitter(-0.4, 0.4), longer(1, 4), pause(200, 3000);
  std::uniform_int_distribution<int> run(1, 7);
  std::vector<Crossing> crossings;
  double at = 5;
  bool rising = false;
  auto put = [&](double length) {
    crossings.push_back({at, rising});
    at += length;
    rising = !rising;
  };
  for (int group = 0; group < 400; ++group) {
    for (int k = run(random); k > 0; --k) {
      const double h = half(random);
      put(h + jitter(random));
      put(h + jitter(random));
    }
    const double h = half(random);
    put(h);
    put(h + longer(random));
    put(pause(random));
  }
  const int64_t samples = static_cast<int64_t>(at) + 10;
  const int32_t rate = 44100;
  std::vector<uint8_t> rule, unmended;
  const bool end_rising = PulsesEndRising(crossings, rate);
  for (int64_t u : RobustPulseUnits(crossings, samples, rate, end_rising)) AppendPulseBytes(rule, u);
  for (int64_t u : RobustPulseUnits(crossings, samples, rate, end_rising, 0)) AppendPulseBytes(unmended, u);
  ASSERT_NE(rule, unmended) << "no pulse was mended";
  // Whole, in random stretches, and in pieces of random lengths joined in order.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    RobustPulseBytes whole(rate, samples);
    std::uniform_int_distribution<size_t> stretch(0, 40), piece(1, 60);
    for (size_t k = 0; k < crossings.size();) {
      const size_t m = way == 0 ? crossings.size() : std::min(crossings.size() - k, way == 1 ? stretch(random) : piece(random));
      if (way == 2) {
        RobustPulseBytes part(rate, samples, true);
        part.Put(crossings.data() + k, m);
        whole.Join(part);
      } else {
        whole.Put(crossings.data() + k, m);
      }
      k += m;
    }
    whole.Finish(samples);
    EXPECT_EQ(whole.EndRising(), end_rising);
    EXPECT_EQ(whole.TakeBytes(), rule);
  }
}

}  // namespace
