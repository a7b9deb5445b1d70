#include "rlmgrab/voc_edges.h"

#include <algorithm>
#include <new>

#include "rlmgrab/falling_edges.h"
#include "shared/run/parallel_for.h"

namespace rlmgrab {

namespace {

// Streams of more samples than this keep scanning their edges window by window: their whole
// list could take several times the memory of the samples.
constexpr int32_t kMostSharedSamples = 1 << 27;

// Stretches shorter than this are not worth a thread.
constexpr int32_t kLeastPart = 1 << 20;

// Appends the edges at the indices [from, to) of the bytes `d` that hold indices
// [base, base + length of d); `carry`: the sample before `from` is above the threshold.
void SpanEdges(const uint8_t* d, int32_t base, int32_t from, int32_t to, int32_t treshold,
               bool* carry, std::vector<int32_t>* out) {
  uint64_t c = *carry ? 1 : 0;
  const auto keep = [out](int32_t at) { out->push_back(at); };
  int32_t next = from;
  for (; to - next >= 64; next += 64) FallingEdges64(d + (next - base), next, treshold, c, keep);
  FallingEdgesEach(d + (next - base), next, to, treshold, c, keep);
  *carry = c != 0;
}

// The sample at index `at` (below rawlen).
uint8_t SampleAt(const WaveStream& g, int32_t at) {
  if (g.spans.empty()) return g.raw[at];
  const auto s = std::upper_bound(g.spans.begin(), g.spans.end(), at,
                                  [](int32_t v, const RawSpan& r) { return v < r.start; }) - 1;
  return s->data[at - s->start];
}

// The edges at the indices [from, to).
std::vector<int32_t> PartEdges(const WaveStream& g, int32_t from, int32_t to, int32_t treshold) {
  std::vector<int32_t> out;
  // Index 0 follows no sample: it is no edge.
  bool carry = from > 0 && SampleAt(g, from - 1) > treshold;
  if (g.spans.empty()) {
    SpanEdges(g.raw.data(), 0, from, to, treshold, &carry, &out);
    return out;
  }
  for (const RawSpan& s : g.spans) {
    const int32_t a = std::max(from, s.start), b = std::min(to, s.end);
    if (a < b) SpanEdges(s.data, s.start, a, b, treshold, &carry, &out);
  }
  return out;
}

}  // namespace

std::vector<int32_t> AllVocEdges(const WaveStream& g, int32_t treshold, int32_t parts) {
  const int32_t n = std::max(1, std::min(parts, g.rawlen / kLeastPart));
  std::vector<std::vector<int32_t>> found(n);
  const auto bound = [&](int32_t k) {
    return static_cast<int32_t>(static_cast<int64_t>(g.rawlen) * k / n);
  };
  // A stretch to a thread.
  ParallelFor(static_cast<size_t>(n), static_cast<size_t>(n), [&](size_t k) {
    const int32_t part = static_cast<int32_t>(k);
    found[k] = PartEdges(g, bound(part), bound(part + 1), treshold);
  });
  if (n == 1) return std::move(found[0]);
  size_t total = 0;
  for (const std::vector<int32_t>& f : found) total += f.size();
  std::vector<int32_t> all;
  all.reserve(total);
  for (const std::vector<int32_t>& f : found) all.insert(all.end(), f.begin(), f.end());
  return all;
}

bool ShareVocEdges(const Grab& g, std::vector<int32_t>& edges, int32_t parts) {
  if (g.tap || g.Treshold < 0 || g.Treshold > 255 || g.rawlen > kMostSharedSamples) return false;
  // Without the memory for the list every window scans for itself, with the same waves.
  try {
    edges = AllVocEdges(g, g.Treshold, parts);
  } catch (const std::bad_alloc&) {
    edges = std::vector<int32_t>{};
    return false;
  }
  return true;
}

}  // namespace rlmgrab
