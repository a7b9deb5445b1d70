/*
 * Scores pulses measured from sound against the pulses that were rendered. MatchPulses first lets
 * a late window of clean pulses vote for one index shift, then judges the pulses between skip and
 * tail under that shift alone. RandomPulses makes repeatable input from a seed.
 */
#include "support/pulse_compare.h"

#include <algorithm>
#include <cstdlib>

PulseMatch MatchPulses(const std::vector<uint8_t>& clean, const std::vector<int64_t>& measured,
                       int64_t tolerance, size_t skip, size_t tail, long reach) {
  PulseMatch m;
  if (clean.size() < skip + tail) return m;
  const size_t end = clean.size() - tail;
  const size_t probe = end > 400 ? end - 400 : skip;
  auto close = [&](size_t i, long shift) {
    const long j = static_cast<long>(i) + shift;
    return j >= 0 && j < static_cast<long>(measured.size()) &&
           std::llabs(measured[static_cast<size_t>(j)] - clean[i]) <= tolerance;
  };
  size_t best = 0;
  for (long shift = -reach; shift <= reach; ++shift) {
    size_t n = 0;
    for (size_t i = probe; i < end; ++i) n += close(i, shift) ? 1 : 0;
    // Only a strictly better count wins, so a tie keeps the more negative shift, and no agreement
    // at all leaves shift 0.
    if (n > best) {
      best = n;
      m.shift = shift;
    }
  }
  for (size_t i = skip; i < end; ++i) {
    ++m.compared;
    const long j = static_cast<long>(i) + m.shift;
    if (j < 0 || j >= static_cast<long>(measured.size())) {
      // A pulse without a measured partner counts as compared but not within.
      m.worst = std::max<int64_t>(m.worst, 255);
      continue;
    }
    const int64_t d = std::llabs(measured[static_cast<size_t>(j)] - clean[i]);
    m.worst = std::max(m.worst, d);
    if (d <= tolerance) ++m.within;
  }
  return m;
}

std::vector<uint8_t> RandomPulses(size_t count, int low, int spread, uint32_t seed) {
  std::vector<uint8_t> p;
  uint32_t r = seed;
  for (size_t i = 0; i < count; ++i) {
    r = r * 1103515245u + 12345u;
    // The divisor spread must be above 0; low 40 and spread 10 give 40 to 49.
    p.push_back(static_cast<uint8_t>(low + static_cast<int>((r >> 16) % static_cast<uint32_t>(spread))));
  }
  return p;
}
