// The robust front end on rendered and degraded tapes: the crossings it finds and the pulses
// pulsein measures from them, against the default sample scan on the same fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "pulsein/pulse_scan.h"
#include "pulsein/robust_scan.h"
#include "shared/frontend/robust_edges.h"
#include "support/c64_tape_encoder.h"
#include "support/pulse_compare.h"
#include "support/signal_degrade.h"
#include "support/tape_render.h"

namespace {

// Pulses as the default scan measures them (threshold 127, a high first sample read as low).
std::vector<int64_t> DefaultPulses(const std::vector<uint8_t>& s, int rate) {
  TapWriter tap;
  tap.mode = TapMode::kHold;
  pulsein::ScanPulses({{s.data(), s.size()}}, 127, false, rate, tap);
  FlushTapBuffer(tap);
  return {tap.held.begin(), tap.held.end()};
}

std::vector<int64_t> RobustPulses(const std::vector<uint8_t>& s, int rate, EdgeSettings settings = {}) {
  settings.rate = rate;
  const std::vector<Crossing> found = FindCrossings(s.data(), s.size(), settings);
  return RobustPulseUnits(found, static_cast<int64_t>(s.size()), rate,
                                   PulsesEndRising(found, rate));
}

double Share(const PulseMatch& m) { return m.compared ? static_cast<double>(m.within) / m.compared : 0; }

// Each fixture defeats the default scan; the robust front end keeps 99.9 % of the pulses within
// the tolerance. ROM-length pulses (40-89 units) on an ideal square.
TEST(RobustFrontEnd, DegradedSquaresKeepTheirPulses) {
  const std::vector<uint8_t> clean = RandomPulses(4000, 40, 50);
  struct Case {
    std::string name;
    int rate;
    int64_t tolerance;
    std::function<Signal(const Signal&)> degrade;
  };
  const std::vector<Case> cases = {
      {"noise 20 dB", 44100, 1, [](const Signal& x) { return AddNoise(x, 20, 7); }},
      {"DC +25 %", 44100, 1, [](const Signal& x) { return AddOffset(x, 0.25); }},
      {"DC -25 % and noise 20 dB", 44100, 1, [](const Signal& x) { return AddNoise(AddOffset(x, -0.25), 20, 3); }},
      {"inverted, noise 20 dB", 44100, 1, [](const Signal& x) { return AddNoise(Invert(x), 20, 5); }},
      // One sample is 11 units here: the default loses up to that to truncation.
      {"11025 Hz", 11025, 4, [](const Signal& x) { return Resample(x, 44100, 11025); }},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> s = ToBytes(c.degrade(RenderWaves(WavesOfTap(clean), 44100, Waveform::kSquare)));
    const PulseMatch robust = MatchPulses(clean, RobustPulses(s, c.rate), c.tolerance, 20, 2);
    const PulseMatch plain = MatchPulses(clean, DefaultPulses(s, c.rate), c.tolerance, 20, 2);
    EXPECT_GE(Share(robust), 0.999) << c.name << ": worst " << robust.worst;
    EXPECT_LT(Share(plain), 0.99) << c.name << ": the fixture does not defeat the default scan";
  }
}

// Worn signals that need the band after the last half's peak (waves a filter shrank), the
// smoothing (heavy noise) or, set for them, the high-pass undone (an AC-coupled input): 99.9 %
// of the pulses within `tolerance` units (under the loaders' margins), against clearly fewer
// with that part of the front end turned off (or not set).
TEST(RobustFrontEnd, ShrunkAndNoisyWavesKeepTheirPulses) {
  EdgeSettings no_peak_band, no_smoothing;
  no_peak_band.peak_band = 0;
  no_smoothing.smooth_from_rate = 0;
  // A turbo block (bits of 30 and 42 units) after a pause, and ROM-length pulses.
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 200; ++i) bytes.push_back(static_cast<uint8_t>(i * 37 + 11));
  C64Tape block;
  block.Gap(700000).TurboBlock(TurboFormat{}, 0x02, 100, bytes);
  const WaveTimes turbo_waves = WavesOf(block);
  std::vector<uint8_t> turbo;
  for (double w : turbo_waves) turbo.push_back(static_cast<uint8_t>(std::min(255L, std::lround(w * 985248 / 8))));
  const std::vector<uint8_t> rom = RandomPulses(4000, 40, 50);
  const WaveTimes rom_waves = WavesOfTap(rom);
  struct Case {
    std::string name;
    const std::vector<uint8_t>* clean;
    const WaveTimes* waves;
    Waveform form;
    int64_t tolerance;
    std::function<Signal(const Signal&)> degrade;
    EdgeSettings without;
    EdgeSettings with = {};
  };
  // An AC-coupled input's droop undone (its high-pass run backwards) before the cut.
  EdgeSettings restored;
  restored.restore_high_pass_hz = 1000;
  auto noise = [](double db) { return [db](const Signal& x) { return AddNoise(x, db, 9); }; };
  auto low_pass = [](const Signal& x) { return LowPass(x, 2000, 44100); };
  const std::vector<Case> cases = {
      {"turbo, low-pass 2 kHz", &turbo, &turbo_waves, Waveform::kSquare, 5, low_pass, no_peak_band},
      {"turbo, noise 6 dB", &turbo, &turbo_waves, Waveform::kSquare, 5, noise(6), no_smoothing},
      {"ROM, AC-coupled, noise 20 dB", &rom, &rom_waves, Waveform::kAcCoupled, 4, noise(20), no_smoothing},
      {"turbo, half-sine, noise 10 dB", &turbo, &turbo_waves, Waveform::kHalfSine, 5, noise(10), no_smoothing},
      {"ROM, AC-coupled, noise 15 dB", &rom, &rom_waves, Waveform::kAcCoupled, 4, noise(15), {}, restored},
  };

  for (const Case& c : cases) {
    const std::vector<uint8_t> s = ToBytes(c.degrade(RenderWaves(*c.waves, 44100, c.form)));
    const PulseMatch robust = MatchPulses(*c.clean, RobustPulses(s, 44100, c.with), c.tolerance, 20, 2);
    const PulseMatch without = MatchPulses(*c.clean, RobustPulses(s, 44100, c.without), c.tolerance, 20, 2);
    EXPECT_GE(Share(robust), 0.999) << c.name << ": worst " << robust.worst;
    EXPECT_LT(Share(without), 0.99) << c.name << ": the fixture does not need the setting";
  }
}

// Under heavy noise the high-pass undone raises the noise's slow part; the smoothing stages
// after it keep the ROM pulses of an AC-coupled input at 10 dB within 8 units (inside their
// pulse class, whose neighbours lie 18-20 units away), where without them many stray out.
TEST(RobustFrontEnd, RestoredNoisyPulsesStayInTheirClass) {
  const std::vector<uint8_t> rom = RandomPulses(4000, 40, 50);
  EdgeSettings smoothed, unsmoothed;
  smoothed.restore_high_pass_hz = unsmoothed.restore_high_pass_hz = 1000;
  unsmoothed.restore_smoothing = 0;
  int strays_with = 0, strays_without = 0;
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    const std::vector<uint8_t> s = ToBytes(AddNoise(RenderWaves(WavesOfTap(rom), 44100, Waveform::kAcCoupled), 10, seed));
    const PulseMatch with = MatchPulses(rom, RobustPulses(s, 44100, smoothed), 8, 20, 2);
    const PulseMatch without = MatchPulses(rom, RobustPulses(s, 44100, unsmoothed), 8, 20, 2);
    strays_with += static_cast<int>(with.compared - with.within);
    strays_without += static_cast<int>(without.compared - without.within);
  }
  // Eight noise draws of 4000 pulses each: at most one in a thousand strays with the stages
  // (18 do here), ten times as many and more without them.
  EXPECT_LE(strays_with, 32);
  EXPECT_GE(strays_without, 10 * strays_with + 10) << "the fixture does not need the stages";
}

// The polarity comes from the signal: neither the random halves that noise makes in long
// silences, nor one stray edge at the end, nor a droop that leaves a pulse's halves as alike
// either way decides it. A block of Standard Turbo Tape bits between silences of a second and a
// half, as half-sines under 10 dB of noise, upright and upside down; and as an AC-coupled
// square 25 % of full scale off centre (no pairing of halves is clearly better there, so the
// pulses end at falling crossings, as the signal is upright).
TEST(RobustFrontEnd, PolarityIsTheSignalsNotTheSilences) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 200; ++i) bytes.push_back(static_cast<uint8_t>(i * 37 + 11));
  C64Tape block;
  block.Gap(5250000).TurboBlock(TurboFormat{}, 0x02, 100, bytes).Gap(5250000);
  const Signal half_sines = RenderWaves(WavesOf(block), 44100, Waveform::kHalfSine);
  auto end_rising = [](const Signal& x, bool stray_edge) {
    std::vector<uint8_t> s = ToBytes(x);
    if (stray_edge) s.insert(s.end(), 3, 0);
    return PulsesEndRising(FindCrossings(s.data(), s.size(), EdgeSettings{}), 44100);
  };
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    for (bool stray_edge : {false, true}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (stray_edge ? ", stray edge" : ""));
      EXPECT_FALSE(end_rising(AddNoise(half_sines, 10, seed), stray_edge));
      EXPECT_TRUE(end_rising(AddNoise(Invert(half_sines), 10, seed), stray_edge));
    }
  }
  const Signal drooping = AddOffset(RenderWaves(WavesOf(block), 44100, Waveform::kAcCoupled), -0.5);
  EXPECT_FALSE(end_rising(drooping, false));
}

// A click as the recording starts, far beyond the quiet signal after it, does not hold a level
// out where the signal never reaches: the pulses are found as without it.
TEST(RobustFrontEnd, ClickAtTheStartIsOutgrown) {
  const std::vector<uint8_t> clean = RandomPulses(2000, 40, 50);
  Signal quiet = RenderWaves(WavesOfTap(clean), 44100, Waveform::kSquare);
  for (double& v : quiet) v *= 0.15;
  for (const bool clicked : {false, true}) {
    std::vector<uint8_t> s = ToBytes(quiet);
    if (clicked) s[0] = 255;
    const PulseMatch m = MatchPulses(clean, RobustPulses(s, 44100), 1, 20, 2);
    EXPECT_GE(Share(m), 0.999) << (clicked ? "clicked" : "quiet") << ": worst " << m.worst;
  }
}

// The midpoint follows the signal; a fixed threshold ("/tresh") overrides it.
TEST(RobustFrontEnd, FixedThresholdOverridesTheTrackedMidpoint) {
  // Square waves between 150 and 250, 20 samples a half.
  std::vector<uint8_t> s;
  for (int w = 0; w < 50; ++w) {
    s.insert(s.end(), 20, 150);
    s.insert(s.end(), 20, 250);
  }
  EdgeSettings tracked;
  const std::vector<Crossing> found = FindCrossings(s.data(), s.size(), tracked);
  ASSERT_EQ(found.size(), 99u);
  // Each crossing lies between the last sample of one level and the first of the next.
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_NEAR(found[i].at, 20.0 * (i + 1) - 0.5, 1e-9) << i;
    EXPECT_EQ(found[i].rising, i % 2 == 0) << i;
  }
  EdgeSettings fixed;
  fixed.fixed_treshold = 127;  // every sample lies above it
  EXPECT_TRUE(FindCrossings(s.data(), s.size(), fixed).empty());
}

// Crossings are placed between samples, so a wave of a fractional number of samples keeps its
// fraction: waves of 12.25 samples measure 12.25 to within a fifth of a sample each, and every
// four of them (the sampling's phase comes round) 49 to within a fiftieth.
TEST(RobustFrontEnd, CrossingsFallBetweenSamples) {
  WaveTimes waves(200, 12.25 / 44100);
  const std::vector<uint8_t> s = ToBytes(RenderWaves(waves, 44100, Waveform::kSquare, 0.7, 0.002));
  EdgeSettings settings;
  const std::vector<Crossing> found = FindCrossings(s.data(), s.size(), settings);
  std::vector<double> falling;
  for (const Crossing& c : found)
    if (!c.rising) falling.push_back(c.at);
  ASSERT_GE(falling.size(), 150u);
  for (size_t i = 5; i < falling.size(); ++i) {
    EXPECT_NEAR(falling[i] - falling[i - 1], 12.25, 0.2) << i;
    if (i >= 8) {
      EXPECT_NEAR(falling[i] - falling[i - 4], 49, 0.02) << i;
    }
  }
}

// A glitch half much shorter than any wave joins the half it cut; longer halves stay.
TEST(RobustFrontEnd, GlitchHalvesAreMerged) {
  const std::vector<Crossing> in = {{10, true}, {30, false}, {30.4, true}, {31, false}, {50, true}, {60, false}};
  const std::vector<Crossing> out = MergeGlitches(in, 3);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].at, 10);
  EXPECT_EQ(out[1].at, 31);
  EXPECT_FALSE(out[1].rising);
  EXPECT_EQ(out[2].at, 50);
  // Noise that crosses the midpoint inside a half adds no crossing: the dead band holds it.
  std::vector<uint8_t> s;
  for (int w = 0; w < 20; ++w) {
    s.insert(s.end(), {40, 40, 40, 40, 40, 40, 40, 40, 40, 40});
    s.insert(s.end(), {215, 215, 215, 215, 215, 120, 215, 215, 215, 215});  // a dip below 127
  }
  EdgeSettings settings;
  EXPECT_EQ(FindCrossings(s.data(), s.size(), settings).size(), 39u);
}

}  // namespace
