#include "support/tape_render.h"

#include <algorithm>
#include <cmath>

WaveTimes WavesOf(const C64Tape& tape) {
  WaveTimes w;
  for (double t : tape.waves()) w.push_back(t / 3500000.0);
  return w;
}

WaveTimes WavesOfTap(const std::vector<uint8_t>& pulses) {
  WaveTimes w;
  for (uint8_t b : pulses) w.push_back((b == 0 ? 2550.0 : b) * 8.0 / 985248.0);
  return w;
}

namespace {

// The longest half-sine lobe, seconds: a quarter of the ROM loader's long wave and more.
constexpr double kLongestLobe = 0.002;

// Direct-form biquad (coefficients normalised by a0).
struct Biquad {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double operator()(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

Biquad LowPass(double cutoff, double q, double rate) {
  const double w = 2 * M_PI * cutoff / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
  const double a0 = 1 + alpha;
  return {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}

Biquad HighPass1(double cutoff, double rate) {
  // First order, by the bilinear transform.
  const double k = std::tan(M_PI * cutoff / rate);
  const double a0 = 1 + k;
  return {1 / a0, -1 / a0, 0, (k - 1) / a0, 0};
}

}  // namespace

std::vector<double> RenderWaves(const WaveTimes& waves, int rate, Waveform form, double amplitude,
                                double lead_in) {
  // Rendered finer first, then every `over` fine samples averaged into one.
  const int over = std::max(8, static_cast<int>(std::ceil(352800.0 / rate)));
  const double fine = static_cast<double>(rate) * over;
  double total = lead_in;
  for (double w : waves) total += w;
  const size_t n = static_cast<size_t>(std::ceil(total * fine)) + 2 * over;
  std::vector<double> x(n, 0.0);
  // Adds `level` over [t0, t1) seconds, each fine sample by the share of its span it covers.
  auto segment = [&](double t0, double t1, double level) {
    for (size_t k = static_cast<size_t>(t0 * fine); k < n && k / fine < t1; ++k) {
      const double cover = std::min(t1, (k + 1) / fine) - std::max(t0, k / fine);
      if (cover > 0) x[k] += level * cover * fine;
    }
  };
  // The lead-in rests at the low level for the square forms, at the middle for half-sines.
  const double rest = form == Waveform::kHalfSine ? 0.0 : -1.0;
  segment(0, lead_in, rest);
  double t = lead_in;
  for (double w : waves) {
    const double mid = t + w / 2, end = t + w;
    if (form == Waveform::kHalfSine) {
      // A half longer than kLongestLobe (a pause) is one lobe of that length and then silence.
      const double lobe = std::min(w / 2, kLongestLobe);
      for (size_t k = static_cast<size_t>(t * fine); k < n && (k + 0.5) / fine < end; ++k) {
        const double s = (k + 0.5) / fine;
        if (s < t) continue;
        const double into = s < mid ? s - t : s - mid;
        x[k] = into >= lobe ? 0.0 : (s < mid ? -1 : 1) * std::sin(M_PI * into / lobe);
      }
    } else {
      segment(t, mid, -1.0);
      segment(mid, end, 1.0);
    }
    t = end;
  }
  segment(t, static_cast<double>(n) / fine, rest);
  if (form == Waveform::kAcCoupled) {
    Biquad hp = HighPass1(1000, fine), lp = LowPass(5000, 2.0, fine);
    for (double& v : x) v = lp(hp(v));
  }
  std::vector<double> out(n / over);
  for (size_t i = 0; i < out.size(); ++i) {
    double sum = 0;
    for (int k = 0; k < over; ++k) sum += x[i * over + k];
    out[i] = sum / over;
  }
  double peak = 0;
  for (double v : out) peak = std::max(peak, std::fabs(v));
  if (peak > 0)
    for (double& v : out) v *= amplitude / peak;
  return out;
}
