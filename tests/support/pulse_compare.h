// Compares pulses measured back from sound with the TAP pulses that were rendered, for the
// tests and the benchmark of the robust front end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How `measured` matches `clean`.
struct PulseMatch {
  long shift = 0;        // measured[i + shift] stands for clean[i]
  size_t compared = 0;   // pulses compared
  size_t within = 0;     // of them, within `tolerance` units of the clean pulse
  int64_t worst = 0;     // the largest difference (units)
};

// Lines `measured` up with `clean` (the shift in [-`reach`, `reach`] that matches most of the
// last 400 clean pulses within `tolerance` units; the first measured pulse holds any lead-in)
// and compares clean pulses from `skip` on, but the last `tail`. `clean` should not repeat
// itself within 400 pulses.
PulseMatch MatchPulses(const std::vector<uint8_t>& clean, const std::vector<int64_t>& measured,
                       int64_t tolerance = 1, size_t skip = 1, size_t tail = 1, long reach = 200);

// `count` pulses of `low` to `low + spread - 1` units from a fixed pseudo-random sequence.
std::vector<uint8_t> RandomPulses(size_t count, int low, int spread, uint32_t seed = 12345);
