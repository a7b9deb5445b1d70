/*
 * Imitates playback faults on a signal held as doubles around 0. Each function leaves its input
 * alone and returns a new signal, so effects can be chained in any order, with ToBytes last
 * because it leaves the Signal type. ChangeSpeed and Resample both read between samples through
 * At. The noise comes from a seeded generator, so a test can repeat it.
 */
#include "support/signal_degrade.h"

#include <algorithm>
#include <cmath>
#include <random>

Signal AddNoise(const Signal& x, double snr_db, uint32_t seed) {
  if (x.empty()) return x;
  // Power is measured about the mean, so a DC offset in the input does not raise the noise.
  double mean = 0;
  for (double v : x) mean += v;
  mean /= static_cast<double>(x.size());
  double power = 0;
  for (double v : x) power += (v - mean) * (v - mean);
  power /= static_cast<double>(x.size());
  // For example, power 0.5 at 20 dB gives a noise variance of 0.005 and a sigma of about 0.071.
  const double sigma = std::sqrt(power / std::pow(10.0, snr_db / 10));
  std::mt19937 gen(seed);
  std::normal_distribution<double> noise(0.0, sigma);
  Signal y = x;
  for (double& v : y) v += noise(gen);
  return y;
}

Signal AddOffset(const Signal& x, double offset) {
  Signal y = x;
  for (double& v : y) v += offset;
  return y;
}

namespace {

// `x` at fractional index `at` (linear between neighbours, 0 outside).
double At(const Signal& x, double at) {
  if (at < 0 || x.empty()) return 0;
  const size_t i = static_cast<size_t>(at);
  // The last sample has no right neighbour and is returned as it is.
  if (i + 1 >= x.size()) return i < x.size() ? x[i] : 0;
  const double f = at - static_cast<double>(i);
  return x[i] * (1 - f) + x[i + 1] * f;
}

}  // namespace

Signal ChangeSpeed(const Signal& x, double factor) {
  // At factor 2, 1000 samples become 500, and output i reads input 2i.
  Signal y(static_cast<size_t>(static_cast<double>(x.size()) / factor));
  for (size_t i = 0; i < y.size(); ++i) y[i] = At(x, static_cast<double>(i) * factor);
  return y;
}

Signal LowPass(const Signal& x, double cutoff, int rate) {
  const double w = 2 * M_PI * cutoff / rate, alpha = std::sin(w) / (2 * M_SQRT1_2), c = std::cos(w);
  const double a0 = 1 + alpha;
  // Dividing by a0 gives a gain of 1 at 0 Hz, so a steady level passes unchanged once the filter
  // has settled.
  const double b0 = (1 - c) / 2 / a0, b1 = (1 - c) / a0, b2 = b0, a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
  Signal y(x.size());
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    y[i] = b0 * x[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x[i];
    y2 = y1;
    y1 = y[i];
  }
  return y;
}

Signal Invert(const Signal& x) {
  Signal y = x;
  for (double& v : y) v = -v;
  return y;
}

Signal Resample(const Signal& x, int from, int to) {
  const double step = static_cast<double>(from) / to;
  // Averaging over the new span keeps what is above the new rate's band out.
  Signal smooth = x;
  // From 44100 to 11025 Hz the span is 4. smooth[i] averages the samples up to i, so it lags by
  // 1.5 samples, which delay makes up for. When the rate rises, no averaging takes place.
  const int span = static_cast<int>(std::floor(step));
  if (span > 1) {
    double sum = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      sum += x[i];
      if (i >= static_cast<size_t>(span)) sum -= x[i - span];
      smooth[i] = sum / std::min<double>(span, static_cast<double>(i + 1));
    }
  }
  // The average stands for the middle of its span.
  const double delay = span > 1 ? (span - 1) / 2.0 : 0;
  Signal y(static_cast<size_t>(static_cast<double>(x.size()) / step));
  for (size_t i = 0; i < y.size(); ++i) y[i] = At(smooth, static_cast<double>(i) * step + delay);
  return y;
}

std::vector<uint8_t> ToBytes(const Signal& x) {
  // Clipping happens before the narrowing cast, which would otherwise wrap loud samples round; -1,
  // 0 and 1 become 0, 128 and 255.
  std::vector<uint8_t> out(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    out[i] = static_cast<uint8_t>(std::clamp(std::lround(127.5 + 127.5 * x[i]), 0L, 255L));
  return out;
}
