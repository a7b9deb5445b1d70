// Renders cassette waves as sound for tests and benchmarks: an ideal square, a square as an
// AC-coupled input sees it (droop and ringing), or half-sines; signals in [-1, 1].
#pragma once

#include <cstdint>
#include <vector>

#include "support/c64_tape_encoder.h"

enum class Waveform { kSquare, kAcCoupled, kHalfSine };

// The durations of the waves, in seconds.
using WaveTimes = std::vector<double>;

// The waves of `tape` (3.5 MHz T-states) in seconds.
WaveTimes WavesOf(const C64Tape& tape);
// The pulses of TAP pulse bytes (`pulses`, no header; a 0 byte stands for 2550 units) in seconds.
WaveTimes WavesOfTap(const std::vector<uint8_t>& pulses);

// Every wave as a low half then a high half, sampled at `rate` Hz with the samples averaged over
// their span (edges fall between samples); `amplitude` is the peak level. kAcCoupled passes the
// square through a 1 kHz high-pass and a resonant 5 kHz low-pass and scales its peak to
// `amplitude`; kHalfSine makes every half a half-sine lobe (a half of a pause: one lobe of 2 ms,
// then silence). `lead_in` seconds of silence come first.
std::vector<double> RenderWaves(const WaveTimes& waves, int rate, Waveform form,
                                double amplitude = 0.7, double lead_in = 0.01);
