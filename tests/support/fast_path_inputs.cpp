/*
 * Supplies lengths and bytes that sit on or beside the borders where a chunked or threshold-based
 * routine could go wrong. MixedBytes draws from the one shared generator, so its output depends on
 * every draw made earlier in the same process.
 */
#include "support/fast_path_inputs.h"

#include <algorithm>

namespace fastpath {

std::vector<size_t> ChunkLengths(size_t chunk, size_t most) {
  std::vector<size_t> v;
  for (size_t n = 0; n <= 3 * chunk + 1 && n <= most; ++n) v.push_back(n);
  for (size_t m : {size_t{8}, size_t{32}, size_t{64}, size_t{256}, size_t{512}, size_t{16384}, size_t{65535}})
    for (size_t k = 1; k <= 3; ++k)
      for (size_t n : {k * m - 1, k * m, k * m + 1})
        if (n <= most) v.push_back(n);
  // The two lists overlap, and 2 * 32 equals 1 * 64, so duplicates are expected here.
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

const std::vector<uint8_t>& EdgeBytes() {
  static const std::vector<uint8_t> v{0, 1, 2, 127, 128, 129, 253, 254, 255,
                                      0x01, 0x80, 0x0F, 0xF0, 0x12, 0x48, 0xC1, 0x3E};
  return v;
}

std::mt19937& Random() {
  static std::mt19937 gen(20261225u);
  return gen;
}

std::vector<uint8_t> MixedBytes(size_t n, int near) {
  std::mt19937& r = Random();
  const std::vector<uint8_t>& edges = EdgeBytes();
  std::vector<uint8_t> v;
  v.reserve(n);
  while (v.size() < n) {
    const uint32_t kind = r() % 8;
    uint8_t b = static_cast<uint8_t>(r());
    if (kind == 1) b = edges[r() % edges.size()];
    // With `near` 255 the clamp yields 254, 255 or 255 and never wraps to 0.
    if (kind == 2 && near >= 0 && near <= 255) b = static_cast<uint8_t>(std::clamp<int>(near - 1 + static_cast<int>(r() % 3), 0, 255));
    // Now and then a run of the value, up to a few chunks long.
    const size_t run = kind == 3 ? 1 + r() % 200 : 1;
    for (size_t i = 0; i < run && v.size() < n; ++i) v.push_back(b);
  }
  return v;
}

}  // namespace fastpath
