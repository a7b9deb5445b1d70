// Degrades rendered tape signals the way worn tapes and cheap sound cards do, reproducibly:
// noise at a set SNR, DC offset, speed, low-pass, inversion, resampling, and 8-bit samples.
#pragma once

#include <cstdint>
#include <vector>

using Signal = std::vector<double>;

// White Gaussian noise at `snr_db` below the signal's power (about its mean), from `seed`.
Signal AddNoise(const Signal& x, double snr_db, uint32_t seed = 1);
// Every value moved by `offset` (1.0 is the distance from the middle to full scale).
Signal AddOffset(const Signal& x, double offset);
// Played `factor` times as fast (1.05: 5 % fast), at the same rate.
Signal ChangeSpeed(const Signal& x, double factor);
// Through a two-pole low-pass at `cutoff` Hz (Q 0.707), at `rate` Hz.
Signal LowPass(const Signal& x, double cutoff, int rate);
// Upside down.
Signal Invert(const Signal& x);
// From `from` Hz to `to` Hz: averaged over each new sample's span, then interpolated.
Signal Resample(const Signal& x, int from, int to);
// As 8-bit unsigned samples: 127.5 + 127.5 x, rounded and clipped to 0-255.
std::vector<uint8_t> ToBytes(const Signal& x);
