// Inputs for holding a fast path against its plain rule: lengths around every chunk border,
// edge values, and random bytes that favour the edges and bit patterns that are not symmetric.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace fastpath {

// Every length from 0 to 3 * chunk + 1, then the neighbours (k - 1, k, k + 1) of one to three
// times each of 8, 32, 64, 256, 512, 16384 and 65535 that are at most `most`. Sorted, unique.
std::vector<size_t> ChunkLengths(size_t chunk, size_t most);

// Byte values a comparison can trip over: 0, 1, 2, 127, 128, 129, 253, 254, 255, and the
// asymmetric bit patterns 0x01, 0x80, 0x0F, 0xF0, 0x12, 0x48, 0xC1, 0x3E.
const std::vector<uint8_t>& EdgeBytes();

// The same seeded generator in every test, so that a failure repeats.
std::mt19937& Random();

// `n` bytes: a mix of uniform bytes, edge bytes, the neighbours of `near` (when 0 to 255) and
// runs of one value, so that both classes of any threshold appear in long and short stretches.
std::vector<uint8_t> MixedBytes(size_t n, int near = -1);

}  // namespace fastpath
