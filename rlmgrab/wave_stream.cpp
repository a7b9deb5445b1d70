#include "rlmgrab/wave_stream.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "rlmgrab/falling_edges.h"
#include "shared/formats/sampling.h"
#include "shared/formats/sound_file.h"
#include "shared/formats/tap_file.h"
#include "shared/formats/voc_reader.h"
#include "shared/run/console_out.h"
#include "shared/run/error.h"

namespace rlmgrab {

namespace {
// A length in T-states as a wave, truncated; never negative and never beyond 32 bits (a
// negative /zero value, or a sampling rate of a few Hz).
int32_t ToWave(double t) {
  if (!(t > 0)) return 0;
  if (t >= INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(t);
}

// Sample counts below this have their wave looked up rather than divided out.
constexpr int32_t kCountWaves = 4096;

// The index of the span that holds stream index `cur` (below rawlen); remembered in span_at.
inline size_t FindSpan(Grab& g, int32_t cur) {
  size_t i = g.span_at;
  if (i >= g.spans.size() || cur < g.spans[i].start || cur >= g.spans[i].end) {
    // The last span that starts at or before cur.
    size_t lo = 0, hi = g.spans.size();
    while (hi - lo > 1) {
      const size_t mid = lo + (hi - lo) / 2;
      if (g.spans[mid].start <= cur) lo = mid;
      else hi = mid;
    }
    i = lo;
    g.span_at = i;
  }
  return i;
}

// The first index from `cur` whose sample is not on the given side of the threshold (see
// SkipSamples), across the spans of a mapped input.
int32_t Skip(Grab& g, int32_t cur, bool high) {
  if (g.spans.empty()) return SkipSamples(g.raw.data(), cur, g.rawlen, g.Treshold, high);
  if (cur >= g.rawlen) return cur;
  size_t i = FindSpan(g, cur);
  for (;;) {
    const RawSpan& s = g.spans[i];
    const int32_t r = s.start + SkipSamples(s.data, cur - s.start, s.end - s.start, g.Treshold, high);
    if (r < s.end || i + 1 == g.spans.size()) {
      g.span_at = i;
      return r;
    }
    cur = r;
    ++i;
  }
}

}  // namespace

int32_t CountWaveSlow(WaveStream& g, int32_t count) {
  if (count >= kCountWaves) return ToWave(count / g.cycle + 0.5);
  if (g.count_waves.empty() || !(g.count_waves_cycle == g.cycle)) {
    g.count_waves.resize(kCountWaves);
    for (int32_t n = 0; n < kCountWaves; ++n) g.count_waves[n] = ToWave(n / g.cycle + 0.5);
    g.count_waves_cycle = g.cycle;
    g.count_waves_rising = std::is_sorted(g.count_waves.begin(), g.count_waves.end());
  }
  return g.count_waves[count];
}

int32_t FirstCountAbove(WaveStream& g, int32_t wave) {
  CountWave(g, 0);  // the table for g.cycle
  if (!(g.count_waves_cycle == g.cycle) || !g.count_waves_rising) return -1;
  return static_cast<int32_t>(std::upper_bound(g.count_waves.begin(), g.count_waves.end(), wave) -
                              g.count_waves.begin());
}

int32_t TapZeroWave(const Grab& g) { return ToWave(static_cast<double>(g.zero) * 8 * 3.5524); }

int32_t GetFileType(const std::string& str) {
  size_t name_start = str.rfind('/');
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  size_t dot = str.rfind('.');
  if (dot == std::string::npos || dot < name_start || dot + 1 >= str.size()) return 0;
  return str[dot + 1] == 'T' || str[dot + 1] == 't' ? 1 : 0;
}

namespace {

// LoadTAP through `in` (opened already, or not).
int LoadTapFrom(Grab& g, InputBytes& in, const std::string& filename) {
  g.spans.clear();
  g.span_at = 0;
  g.map.Reset();
  // The stream counts its positions in 32 bits.
  ByteSpan pulses;
  const int result = LoadTapInput(in, filename, pulses, INT32_MAX);
  if (result != 0) return result;
  const uint32_t declared = TapDataLength(in);
  g.rawlen = static_cast<int32_t>(pulses.length);
  if (in.mapped()) {
    // The mapped file's pulse bytes are the stream.
    g.raw.clear();
    if (g.rawlen > 0) g.spans.push_back({0, g.rawlen, pulses.data});
    g.map = in.TakeMapping();
  } else {
    g.raw = in.TakeBuffer();
    g.raw.erase(g.raw.begin(), g.raw.begin() + std::min<size_t>(g.raw.size(), kTapHeaderLen));
  }
  ConsolePrintf("\nLoading File (%d bytes) ...\n", static_cast<int>(g.rawlen));
  WarnIfTapCut(filename, declared, pulses.length);
  return 0;
}

}  // namespace

int LoadTAP(Grab& g, const std::string& filename) {
  InputBytes in;
  return LoadTapFrom(g, in, filename);
}

int LoadFile(Grab& g, const std::string& filename) {
  if (g.tap) return LoadTAP(g, filename);
  InputBytes in;
  // A pipe's name does not tell its kind: a TAP file there is known by its signature.
  if (in.Open(filename) == kInputLoaded && !in.regular() && IsTapSignature(in.Head(kTapHeaderLen))) {
    g.tap = 1;
    return LoadTapFrom(g, in, filename);
  }
  VocState voc;
  g.spans.clear();
  g.span_at = 0;
  g.edge = EdgeWindow{};
  g.map.Reset();
  // A VOC file read as it is (one channel, not inverted) is used where it lies.
  std::vector<ByteSpan> spans;
  const int result = LoadSamplingInput(in, filename, g.input, voc, &spans);
  int32_t at = 0;
  for (const ByteSpan& s : spans) {
    const int32_t n = static_cast<int32_t>(s.length);
    g.spans.push_back({at, at + n, s.data});
    at += n;
  }
  if (!spans.empty()) g.map = in.TakeMapping();
  g.raw = std::move(voc.raw);
  g.rawlen = voc.rawlen;
  g.rate = voc.rate;
  return result;
}

namespace {

// Edges kept from before the wave being read when the window moves on: decoders go back a few
// waves to read them again.
constexpr int32_t kKeepEdges = 64;
// Edges the window holds, and the samples one scan classifies at most.
constexpr int32_t kEdgeCapacity = 4096;
constexpr int32_t kScanSamples = 1 << 16;

// Starts the window empty at stream position `cur`, for the current threshold.
void RestartEdges(Grab& g, int32_t cur) {
  EdgeWindow& e = g.edge;
  if (e.list.size() != static_cast<size_t>(kEdgeCapacity)) e.list.resize(kEdgeCapacity);
  e.whole = nullptr;
  e.n = 0;
  e.lo = cur;
  e.next = cur;
  e.carry = false;
  e.built = true;
  e.treshold = g.Treshold;
  e.at = 0;
  e.from = cur;
}

// Makes the stream's whole edge list the window, for the current threshold; nothing is left to
// scan. Every edge is at 1 or later, so the list holds every edge after position 0 on.
void UseWholeEdges(Grab& g) {
  EdgeWindow& e = g.edge;
  e.whole = g.all_edges->data();
  e.n = static_cast<int32_t>(g.all_edges->size());
  e.lo = 0;
  e.next = g.rawlen;
  e.carry = false;
  e.built = true;
  e.treshold = g.Treshold;
  e.at = 0;
  e.from = -1;
}

// Classifies the samples from e.next on (below rawlen): appends their edges, 64 samples at a
// time where a span holds them, first dropping the edges more than kKeepEdges before e.at.
void ScanEdges(Grab& g) {
  EdgeWindow& e = g.edge;
  if (e.at > kKeepEdges) {
    const int32_t drop = e.at - kKeepEdges;
    e.lo = e.list[drop - 1];
    std::memmove(e.list.data(), e.list.data() + drop, sizeof(int32_t) * (e.n - drop));
    e.n -= drop;
    e.at -= drop;
  }
  int32_t* list = e.list.data();
  int32_t n = e.n, next = e.next;
  uint64_t carry = e.carry ? 1 : 0;
  const int32_t stop = next + std::min(kScanSamples, g.rawlen - next);
  const int32_t treshold = g.Treshold;
  const auto list_edge = [list, &n](int32_t at) { list[n++] = at; };
  // Room for the edges of one more step (at most every second sample).
  while (next < stop && n <= kEdgeCapacity - 64) {
    const uint8_t* d = g.raw.data();
    int32_t base = 0, end = g.rawlen;
    if (!g.spans.empty()) {
      const RawSpan& s = g.spans[FindSpan(g, next)];
      d = s.data;
      base = s.start;
      end = s.end;
    }
    end = std::min(end, stop);
    while (end - next >= 64 && n <= kEdgeCapacity - 64) {
      const uint8_t* p = d + (next - base);
#ifdef __SSE2__
      // The input is read once, from memory: ask for it ahead.
      if (end - next >= 1024) _mm_prefetch(reinterpret_cast<const char*>(p) + 1024, _MM_HINT_T0);
#endif
      FallingEdges64(p, next, treshold, carry, list_edge);
      next += 64;
    }
    if (end - next < 64) {
      // The last samples of a span or of the scan, one by one.
      FallingEdgesEach(d + (next - base), next, end, treshold, carry, list_edge);
      next = end;
    }
  }
  e.n = n;
  e.next = next;
  e.carry = carry != 0;
}

}  // namespace

namespace {

// Points g.edge.at at the first edge after stream position `cur` and makes sure `more` edges
// are listed from there. False when the threshold is no sample value or the stream ends first.
bool FindEdges(Grab& g, int32_t cur, int32_t more) {
  if (g.Treshold < 0 || g.Treshold > 255 || cur < 0 || cur >= g.rawlen) return false;
  EdgeWindow& e = g.edge;
  if (!e.built || e.treshold != g.Treshold || cur < e.lo || cur >= e.next) {
    if (g.all_edges != nullptr && g.all_edges_treshold == g.Treshold) {
      UseWholeEdges(g);
    } else {
      RestartEdges(g, cur);
    }
  }
  if (e.from != cur) {
    const int32_t* list = EdgeList(e);
    int32_t at = std::min(e.at, e.n);
    // Mostly a few waves back (a byte read again) or on.
    for (int step = 0; step < 16 && at > 0 && list[at - 1] > cur; ++step) --at;
    for (int step = 0; step < 16 && at < e.n && list[at] <= cur; ++step) ++at;
    if ((at > 0 && list[at - 1] > cur) || (at < e.n && list[at] <= cur))
      at = static_cast<int32_t>(std::upper_bound(list, list + e.n, cur) - list);
    e.at = at;
    e.from = cur;
  }
  while (e.n - e.at < more) {
    if (e.next >= g.rawlen) return false;
    ScanEdges(g);
  }
  return true;
}

}  // namespace

bool ScanVocWaveEnds(Grab& g, int32_t more) { return FindEdges(g, g.cur, more); }

int32_t GetVocWave(Grab& g) {
  g.last = g.cur;
  if (FindEdges(g, g.cur, 1)) {
    // The wave ends at a low sample before the end of the stream: data is left.
    EdgeWindow& e = g.edge;
    g.cur = EdgeList(e)[e.at++];
    e.from = g.cur;
    return CountWave(g, g.cur - g.last);
  }
  int32_t cur = Skip(g, g.cur, false);
  cur = Skip(g, cur, true);
  g.cur = cur;
  if (cur >= g.rawlen) g.dataleft = 0;
  return CountWave(g, cur - g.last);
}

int32_t Diff(int32_t a, int32_t b) {
  if (a == 0 && b == 0) return 0;
  double big = a > b ? a : b;
  double small = a > b ? b : a;
  return std::abs(static_cast<int32_t>(std::trunc(100.0 * (small - big) / big + 0.5)));
}

}  // namespace rlmgrab
