// The wave stream's state: where the stream's bytes lie, where reading stands, and the caches its
// fast paths keep. Read and moved by wave_stream.*; the caches are worked out by their fast paths.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "shared/files/mapped_file.h"

namespace rlmgrab {

// A stretch of the stream's bytes [start, end) that lies at `data` in a mapped input file.
struct RawSpan {
  int32_t start = 0, end = 0;
  const uint8_t* data = nullptr;
};

// VOC: the falling edges of a stretch of samples, the indices of the low samples that follow a
// high one at threshold `treshold`. Every edge in (lo, next - 1] is listed in list[0, n) in
// order, so the wave from a position in [lo, next - 1] ends at the first listed edge after it.
// The list is scanned ahead in chunks and its older edges dropped as the stream advances, or
// it is the stream's whole edge list (WaveStream::all_edges), which is never scanned on.
struct EdgeWindow {
  std::vector<int32_t> list;        // the window's own edges, allocated on the first scan
  const int32_t* whole = nullptr;   // the whole edge list in use instead of `list`, or null
  int32_t n = 0;
  int32_t lo = 0;
  int32_t next = 0;            // the next sample to classify
  bool carry = false;          // sample next - 1 is high (false right after a restart)
  bool built = false;          // a window exists (for threshold `treshold`)
  int32_t treshold = 0;
  // list[at] is the first edge after stream position `from` (-1: none worked out).
  int32_t at = 0;
  int32_t from = -1;
};

// Where the stream's bytes lie, when they are not in the stream's own buffer, and how they are
// timed (SharedLayout gives another stream the same bytes).
struct StreamLayout {
  std::vector<RawSpan> spans;  // where the stream's bytes lie, in order (TAP: one); empty: raw
  int32_t rawlen = 0;
  int32_t rate = 0;            // VOC sampling rate
  double cycle = 0;            // VOC: samples per T-state
};

// Where reading stands.
struct StreamPosition {
  int32_t cur = 0;       // next sample or pulse byte
  int32_t last = 0;      // where the latest wave began
  int32_t dataleft = 1;  // 0 once the end of the stream was reached
};

// The stream of whole-wave lengths: VOC samples or TAP pulse bytes and the position in them.
struct WaveStream : StreamLayout, StreamPosition {
  std::vector<uint8_t> raw;    // VOC samples or TAP pulse bytes (when spans is empty)
  MappedFile map;              // the input file, when its bytes are used where they lie
  size_t span_at = 0;          // the span the latest sample scan ended in
  EdgeWindow edge;             // VOC: where the waves of the stretch being read end
  std::vector<int32_t> count_waves;  // VOC: the wave of every short sample count at
  double count_waves_cycle = 0;      // this cycle (worked out on the first wave)
  bool count_waves_rising = false;   // no entry of count_waves below the one before
  // VOC: every falling edge of the stream at threshold all_edges_treshold, worked out once
  // (voc_edges.h) and read by the edge window in place of its own scans; owned by the caller,
  // who keeps it alive while the stream is read. Null: the window scans for itself.
  const std::vector<int32_t>* all_edges = nullptr;
  int32_t all_edges_treshold = 0;
  // TAP, for the fast paths (turbo_fast.cpp): the pulse bytes above which a wave is above
  // bittresh (tap_bit_cut) or above the gap length tap_gap_for (tap_gap_cut), for the limits
  // they were worked out for.
  bool tap_cuts_set = false;
  int32_t tap_bit_for = 0, tap_gap_for = 0;
  uint8_t tap_bit_cut = 0, tap_gap_cut = 0;
  // TAP: the pulse bytes [tap_tone_lo, tap_tone_hi] that all continue a tone below the wave
  // tap_tone_mid, worked out around the pulse byte tap_tone_for (tap_tone_lo 0: none holds it).
  int32_t tap_tone_mid = -1;
  uint8_t tap_tone_for = 0, tap_tone_lo = 0, tap_tone_hi = 0;
};

// The edges the window lists, list[0, n).
inline const int32_t* EdgeList(const EdgeWindow& e) { return e.whole ? e.whole : e.list.data(); }

// The layout of a stream that reads the bytes of `g` where they lie: g's spans, or g's own
// buffer as one span. g's bytes must outlive the stream that gets it.
inline StreamLayout SharedLayout(const WaveStream& g) {
  StreamLayout layout = g;
  if (layout.spans.empty() && g.rawlen > 0) layout.spans.assign(1, RawSpan{0, g.rawlen, g.raw.data()});
  return layout;
}

// Puts the stream back to its start, its caches kept where they are keyed by what they hold:
// the edge window keeps its storage, the whole edge list it reads and its threshold.
inline void RestartStream(WaveStream& g) {
  static_cast<StreamPosition&>(g) = StreamPosition{};
  g.span_at = 0;
  EdgeWindow fresh;
  fresh.list = std::move(g.edge.list);
  fresh.whole = g.edge.whole;
  fresh.treshold = g.edge.treshold;
  g.edge = std::move(fresh);
}

}  // namespace rlmgrab
