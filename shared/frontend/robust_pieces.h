// Reads a sampling through the robust front end into TAP pulse bytes, a long one in pieces on
// several threads at once, with the same bytes, sums and means as one finder fed every sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shared/files/byte_span.h"
#include "shared/frontend/robust_edges.h"
#include "shared/frontend/robust_pulses.h"

// How a sampling is cut into pieces (every field 0: chosen by ReadPulseBytes).
struct PieceSettings {
  unsigned threads = 0;       // threads at most (0: as many as the machine reports, up to 16)
  int64_t piece_samples = 0;  // samples in a piece (0: from the sampling's length and the threads)
  int64_t lead_samples = 0;   // how far before its piece a piece's finder starts (0: one second)
};

// What ReadPulseBytes read.
struct RobustReading {
  int64_t samples = 0;
  EdgeTallies tallies;
  double mean_midpoint = 0, mean_band = 0;  // as EdgeFinder's MeanMidpoint and MeanBand
  size_t crossings = 0;                     // the crossings kept, glitches merged
  bool end_rising = false;                  // the polarity chosen (RobustPulseBytes::EndRising)
  std::vector<uint8_t> bytes;               // the pulse bytes of that polarity
  size_t pieces = 1, pieces_read_again = 0;  // how the sampling was cut, and pieces read twice
};

// The pulse bytes of the sampling `spans` (its stretches one after another, kept alive by the
// caller for the call) through the robust front end set by `settings`: what an EdgeFinder fed
// them all in order gives a RobustPulseBytes. A sampling long enough is cut into pieces, each
// read by a finder of its own that starts a lead before it and learns the levels there; a piece
// whose finder did not come to the course of the finder before it by its first sample is read
// again after that piece by that finder, so the result is always that of one finder.
RobustReading ReadPulseBytes(const std::vector<ByteSpan>& spans, const EdgeSettings& settings,
                             const PieceSettings& pieces = {});
