#include "rlmgrab/robust_waves.h"

#include <algorithm>
#include <vector>

#include "rlmgrab/auto_families.h"
#include "shared/formats/tap_file.h"
#include "shared/frontend/robust_edges.h"
#include "shared/frontend/robust_pieces.h"
#include "shared/frontend/robust_pulses.h"
#include "shared/run/parallel_for.h"

namespace rlmgrab {

namespace {

// The corner (Hz) of the high-pass that a second reading undoes: an AC-coupled input's droop.
constexpr double kAcCorner = 1200;

// The readings with and without the high-pass undone are compared over this much of the
// sampling's start (seconds): enough for the first blocks, a small share of a whole tape.
constexpr double kTrialSeconds = 20;

// The samples loaded in g: its spans', or its buffer's.
int64_t SampleCount(const Grab& g) {
  if (g.spans.empty()) return g.rawlen;
  int64_t samples = 0;
  for (const RawSpan& s : g.spans) samples += s.end - s.start;
  return samples;
}

// The pulse bytes of g's first `limit` loaded samples (all of them when fewer) through the
// front end set by `settings`.

std::vector<uint8_t> PulseBytesOf(const Grab& g, const EdgeSettings& settings, int64_t limit) {
  std::vector<RawSpan> spans = g.spans;
  if (spans.empty()) spans.assign(1, RawSpan{0, g.rawlen, g.raw.data()});
  const int64_t samples = std::min(SampleCount(g), limit);
  std::vector<ByteSpan> sampling;
  int64_t left = samples;
  for (const RawSpan& s : spans) {
    const int64_t n = std::min<int64_t>(s.end - s.start, left);
    sampling.push_back({s.data, static_cast<size_t>(n)});
    left -= n;
  }
  return ReadPulseBytes(sampling, settings).bytes;
}

// The bytes of the blocks whose check passed that the loader families the run decodes with
// (every family with /auto, else those its switches choose) read from `bytes` as TAP input,
// with g's switches.
int64_t CheckedBytes(const Grab& g, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return 0;
  Grab probe;
  static_cast<GrabSettings&>(probe) = g;
  probe.tap = 1;
  probe.zero = kTapZeroUnits;
  const int32_t n = static_cast<int32_t>(bytes.size());
  static_cast<StreamLayout&>(probe) = {
      .spans = {RawSpan{0, n, bytes.data()}}, .rawlen = n, .rate = g.rate};
  int64_t checked = 0;
  for (const Found& f : ScanFamilies(probe, g.auto_scan ? Families::kEvery : Families::kChosen).found)
    if (f.quality == 2) checked += f.rec.pos;
  return checked;
}

}  // namespace

void UseRobustWaves(Grab& g) {
  EdgeSettings settings;
  settings.rate = g.rate;
  if (g.treshold_set) settings.fixed_treshold = std::clamp(g.Treshold, 0, 255);
  // The sampling's start is read both ways; the high-pass is undone for the whole sampling
  // when that reads more bytes of passing blocks there.
  EdgeSettings restored = settings;
  restored.restore_high_pass_hz = kAcCorner;
  const int64_t trial = static_cast<int64_t>(kTrialSeconds * g.rate);
  const bool whole = SampleCount(g) <= trial;
  // The trial's two readings, their checks and (unless the trial reads the sampling whole)
  // the whole sampling read as it is run at once; the last is wasted only when the high-pass
  // is undone, which few samplings need. Every task only reads g.
  struct Trial {
    std::vector<uint8_t> bytes;
    int64_t checked = 0;
  };
  auto read_trial = [&](const EdgeSettings& how) {
    Trial t{PulseBytesOf(g, how, trial)};
    t.checked = CheckedBytes(g, t.bytes);
    return t;
  };
  Trial plain, with;
  std::vector<uint8_t> as_it_is;
  ParallelFor(whole ? 2 : 3, 3, [&](size_t task) {
    if (task == 0) plain = read_trial(settings);
    if (task == 1) with = read_trial(restored);
    if (task == 2) as_it_is = PulseBytesOf(g, settings, INT64_MAX);
  });
  const bool restore = with.checked > plain.checked;
  if (whole)
    g.raw = std::move(restore ? with.bytes : plain.bytes);
  else if (restore)
    g.raw = PulseBytesOf(g, restored, INT64_MAX);
  else
    g.raw = std::move(as_it_is);
  g.rawlen = static_cast<int32_t>(g.raw.size());
  g.spans.clear();
  g.map.Reset();
  g.tap = 1;
  g.zero = kTapZeroUnits;
}

}  // namespace rlmgrab
