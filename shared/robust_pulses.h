// Pulses from the robust front end's crossings: the polarity that pairs a pulse's halves, each
// pulse in TAP units rounded once, and its pulse bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "shared/robust_edges.h"

// Whether the pulses of `crossings` end at their rising crossings (the signal is upside down):
// true when pairing the halves that way makes the two halves of each pulse more alike.
bool PulsesEndRising(const std::vector<Crossing>& crossings);

// The pulses between the falling crossings of `crossings` (the rising ones with `end_rising`),
// in samples at `rate` Hz (above 0), in TAP units, each whole pulse rounded once: to the
// nearest unit, or up when it spans whole samples (as a sound file written from a TAP file
// does), so that writing the units again gives the same samples. The first from sample 0, the
// last to `samples` (the sampling's end).
std::vector<int64_t> RobustPulseUnits(const std::vector<Crossing>& crossings, int64_t samples,
                                      int32_t rate, bool end_rising = false);

// Appends the pulse bytes of a pulse of `units` to `bytes`: the units when at most 255, else
// units / 2550 0 bytes, at least one.
void AppendPulseBytes(std::vector<uint8_t>& bytes, int64_t units);
