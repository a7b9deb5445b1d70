// The falling edges of a sampling (the positions of samples at or below the threshold that
// follow a sample above it), found 64 samples at a time or one by one.
#pragma once

#include <cstdint>

#include "shared/frontend/sample_mask.h"

namespace rlmgrab {

// Calls `emit(position)`, in order, for each falling edge among the 64 samples at `p`, the
// first of which is at stream position `first`. `carry` is 1 on entry when the sample before
// them is above `treshold`, and on return says the same of the last of them. `p` must hold 64
// samples; `emit` is called at most 32 times.
template <class Emit>
inline void FallingEdges64(const uint8_t* p, int32_t first, int32_t treshold, uint64_t& carry,
                           Emit&& emit) {
  const uint64_t high = HighSampleMask64(p, treshold);
  uint64_t falls = ((high << 1) | carry) & ~high;
  carry = high >> 63;
  for (; falls != 0; falls &= falls - 1) emit(first + __builtin_ctzll(falls));
}

// The same for the samples at stream positions [first, end), one by one (`p` holds the sample
// at `first` and the ones after it up to `end`).
template <class Emit>
inline void FallingEdgesEach(const uint8_t* p, int32_t first, int32_t end, int32_t treshold,
                             uint64_t& carry, Emit&& emit) {
  for (int32_t at = first; at < end; ++at) {
    const uint64_t high = p[at - first] > treshold ? 1 : 0;
    if (carry & ~high) emit(at);
    carry = high;
  }
}

}  // namespace rlmgrab
