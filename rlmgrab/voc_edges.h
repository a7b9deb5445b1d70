// The falling edges of a whole VOC stream, listed once so that many readers of the same input
// (the /auto family scans) share them instead of each scanning the samples for itself.
#pragma once

#include <cstdint>
#include <vector>

#include "rlmgrab/grab_state.h"

namespace rlmgrab {

// Every falling edge of g's samples at `treshold` (0 to 255), in order: the indices 1 to
// g.rawlen - 1 of the samples at or below the threshold that follow one above it. The stream
// is split into up to `parts` stretches worked out on threads of their own (where threads can
// be started). The edge window lists the same edges (FindEdges in wave_stream.cpp).
std::vector<int32_t> AllVocEdges(const WaveStream& g, int32_t treshold, int32_t parts);

// Lists the edges of g's stream at g.Treshold into `edges` (AllVocEdges) and returns true, when
// g is VOC input with a threshold that is a sample value and few enough samples for the list
// to stay small; otherwise, or without the memory for it, returns false. A stream over the
// same input reads the list when its all_edges points at it, which must then stay alive while
// that stream is read.
bool ShareVocEdges(const Grab& g, std::vector<int32_t>& edges, int32_t parts);

}  // namespace rlmgrab
