#include "rlmgrab/auto_scan.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "rlmgrab/auto_families.h"
#include "rlmgrab/driver.h"
#include "rlmgrab/loader_table.h"
#include "rlmgrab/rlm_writer.h"
#include "rlmgrab/turbo_loaders.h"
#include "rlmgrab/wave_stream.h"
#include "shared/run/console_out.h"
#include "shared/run/console_text.h"
#include "shared/run/error.h"

namespace rlmgrab {

namespace {

// A wave longer than this (T-states, below 200 Hz) is silence, not signal.
constexpr int32_t kSilenceWave = 17500;
// One second in T-states.
constexpr double kSecond = 3500000.0;

// A chain of blocks (or one block), ranked as a whole. Of a unit that loses part of its
// stretch to a better one, the blocks that overlap nothing kept are kept, but none that follows
// a dropped block of its chain without a lead-in.
struct Unit {
  int32_t type = kNoLoader;  // the loader of its blocks
  int32_t start = INT32_MAX, end = 0, bytes = 0;
  bool good = false, cut_short = false;
  bool yields = false;         // it overlaps a unit its loader yields to (Loader::yields_to)
  std::vector<Found*> blocks;  // in tape order
};

// The stretches [start, end) that kept blocks claim, their starts among those given at the
// outset. A stretch overlaps them when one of them starts before it ends and ends after it
// starts: among the claims that start before its end, the farthest end tells. Kept as a tree of
// the farthest end over the starts (each node the farthest of a run of starts), so that a tape
// of many thousand blocks is merged in n log n.
class Claims {
 public:
  explicit Claims(std::vector<int32_t> starts) : starts_(std::move(starts)) {
    std::sort(starts_.begin(), starts_.end());
    starts_.erase(std::unique(starts_.begin(), starts_.end()), starts_.end());
    farthest_.assign(starts_.size() + 1, INT32_MIN);
  }
  // `start` must be one of the starts given.
  void Add(int32_t start, int32_t end) {
    const size_t at = std::lower_bound(starts_.begin(), starts_.end(), start) - starts_.begin();
    for (size_t k = at + 1; k < farthest_.size(); k += k & (~k + 1)) farthest_[k] = std::max(farthest_[k], end);
  }
  bool Overlaps(int32_t start, int32_t end) const {
    // The claims that start before `end`: the first `before` of the sorted starts.
    size_t before = std::lower_bound(starts_.begin(), starts_.end(), end) - starts_.begin();
    int32_t farthest = INT32_MIN;
    for (size_t k = before; k > 0; k -= k & (~k + 1)) farthest = std::max(farthest, farthest_[k]);
    return farthest > start;
  }

 private:
  std::vector<int32_t> starts_;
  std::vector<int32_t> farthest_;  // 1-based: node k holds the farthest end of k & -k starts
};

// The position of the first wave of silence from `from` on, or `to` when none comes before it.
int32_t SilenceAt(Grab& g, int32_t from, int32_t to) {
  g.cur = from;
  g.dataleft = 1;
  while (g.cur < to && g.dataleft) {
    const int32_t at = g.cur;
    if (GetWave(g) > kSilenceWave) return at;
  }
  return to;
}

// Decodes block `f` again from its lead-in with the stream ending at `limit`, so that its
// trailer is measured only up to the next block's lead-in. Keeps `f` as it was unless the new
// reading holds the same bytes. Leaves the stream restarted.
void DecodeUpTo(Grab& g, Found& f, int32_t limit) {
  const Loader& l = *FindLoader(f.type);
  const int32_t rawlen = g.rawlen;
  RestartStream(g);
  ResetRun(g);
  g.cur = g.last = f.start;
  g.rawlen = limit;
  g.chosen[f.type] = f.setting;
  g.overflow = 0;
  const bool ok = SearchPilot(g, l) && g.lead_start == f.start && (!l.sync || l.sync(g)) &&
                  l.decode(g) && g.pos == f.rec.pos &&
                  std::equal(f.rec.data.begin(), f.rec.data.end(), g.data.begin());
  if (ok) {
    f.cut_short = l.byte_runs && g.overflow;
    if (f.cut_short) g.cur = g.last;
    f.end = g.cur;
    f.rec = RecordOf(g);
    f.states = g;
  }
  g.rawlen = rawlen;
  RestartStream(g);
}

// Puts block `f` back into the run state as if its loader had just decoded it.
void Restore(Grab& g, const Found& f, int32_t number) {
  std::vector<uint8_t> data = std::move(g.data);
  static_cast<BlockRecord&>(g) = f.rec;
  std::copy(f.rec.data.begin(), f.rec.data.end(), data.begin());
  g.data = std::move(data);
  static_cast<LoaderStates&>(g) = f.states;
  g.previousblock = g.nextblock = f.type;
  g.block = number;
  g.lst_pilot = f.rec.pilot;
  g.lst_cut = f.rec.data_cut;
}

// The T-states of the waves from stream position `from` to `to` (the stream's end when to is
// past it), measured as the driver passes over a gap.
double Measure(Grab& g, int32_t from, int32_t to) {
  g.cur = from;
  g.dataleft = 1;
  g.pause = 0;
  PassOver(g, std::min(to, g.rawlen));
  return g.pause;
}

// Seconds from the stream's start to position `at`.
double SecondsAt(const Grab& g, int32_t at) {
  if (!g.tap) return g.rate > 0 ? static_cast<double>(at) / g.rate : 0;
  const uint8_t* p = TapBytes(g);
  double t = 0;
  const int32_t zero = TapZeroWave(g);
  for (int32_t i = 0; i < at && i < g.rawlen; ++i) t += p[i] != 0 ? kTapWave[p[i]] : zero;
  return t / kSecond;
}

// Calls found(start, end) for every stretch of signal longer than a second in [from, to).
template <typename F>
void FindSignal(Grab& g, int32_t from, int32_t to, F found) {
  g.cur = from;
  g.dataleft = 1;
  int32_t run_start = from;
  double run = 0;
  while (g.cur < to && g.dataleft) {
    const int32_t at = g.cur;
    const int32_t w = GetWave(g);
    if (w > kSilenceWave || !g.dataleft) {
      if (run > kSecond && !found(run_start, at)) return;
      run = 0;
      run_start = g.cur;
    } else {
      run += w;
    }
  }
  if (run > kSecond) found(run_start, std::min(g.cur, to));
}

}  // namespace

bool SignalLeft(Grab& g) {
  bool left = false;
  FindSignal(g, g.cur, g.rawlen, [&](int32_t, int32_t) {
    left = true;
    return false;
  });
  return left;
}

bool SignalAnywhere(Grab& g) {
  RestartStream(g);
  return SignalLeft(g);
}

namespace {

// A trailer tone follows its block without a pause: what a trailer measure read after a
// silence is the next block's lead-in.
void TrimTrailers(Grab& g, std::vector<Found>& found) {
  for (Found& f : found)
    if (f.core_end < f.end) f.core_end = SilenceAt(g, f.core_end, f.end);
}

// A unit whose loader yields to some blocks (Loader::yields_to) is marked when it overlaps a
// unit that holds one.
void MarkYielding(std::vector<Unit>& units) {
  for (Unit& u : units) {
    const Loader* l = FindLoader(u.type);
    if (!l || !l->yields_to) continue;
    for (const Unit& h : units) {
      if (!(h.start < u.end && u.start < h.end)) continue;
      for (const Found* f : h.blocks) u.yields = u.yields || l->yields_to(*f);
    }
  }
}

// The `count` units of the blocks found. A unit passes when a block of it passed its check on
// enough bytes: a chain with one failing block still proves more than a block that passed by
// chance inside it.
std::vector<Unit> MakeUnits(std::vector<Found>& found, int32_t count) {
  std::vector<Unit> units(count);
  for (Found& f : found) {
    Unit& u = units[f.unit];
    u.type = f.type;
    u.start = std::min(u.start, f.start);
    u.good = u.good || f.quality == 2;
    u.end = std::max(u.end, f.end);
    u.cut_short = u.cut_short || f.cut_short;
    // The byte a gap ended is no byte of the block.
    u.bytes += f.rec.pos - (f.cut_short ? 1 : 0);
    u.blocks.push_back(&f);
  }
  MarkYielding(units);
  return units;
}

// The units in the order they claim their stretches, the best first.
std::vector<int32_t> RankUnits(const std::vector<Unit>& units) {
  std::vector<int32_t> order(units.size());
  for (size_t i = 0; i < units.size(); ++i) order[i] = static_cast<int32_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    // A passing checksum first; a block without one proves no more than a failing one, so
    // among those the one with more bytes, and at equal bytes a block that ended where its
    // header said before one a gap cut short (another loader's block read with a wrong header:
    // a Standard Turbo Tape header read as a Zoids block).
    const Unit& x = units[a];
    const Unit& y = units[b];
    if (x.good != y.good) return x.good;
    if (x.bytes != y.bytes) return x.bytes > y.bytes;
    if (x.cut_short != y.cut_short) return y.cut_short;
    if (x.yields != y.yields) return y.yields;
    return x.start < y.start;
  });
  return order;
}

// The blocks kept, in tape order: the units claim their stretches in `order`. A block and the
// blocks that follow it without a lead-in claim the stretch from its lead-in to the last of
// them, so that nothing lands inside a chain's group; they are kept while each overlaps no
// claim, and one that follows a dropped block is dropped with it.
std::vector<Found*> KeepBlocks(std::vector<Found>& found, const std::vector<Unit>& units,
                               const std::vector<int32_t>& order) {
  std::vector<int32_t> starts;
  for (const Found& f : found) starts.push_back(f.start);
  Claims claimed(std::move(starts));
  std::vector<Found*> blocks;
  for (int32_t i : order) {
    std::vector<std::pair<int32_t, int32_t>> claims;
    bool prev_kept = false;
    int32_t from = 0;
    for (Found* f : units[i].blocks) {
      if (!f->follows) from = f->start;
      const bool keep = (prev_kept || !f->follows) && !claimed.Overlaps(from, f->core_end);
      if (keep) {
        blocks.push_back(f);
        claims.emplace_back(from, f->core_end);
      }
      prev_kept = keep;
    }
    for (const auto& c : claims) claimed.Add(c.first, c.second);
  }
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const Found* a, const Found* b) { return a->start < b->start; });
  return blocks;
}

// A trailer that ran into the next kept block's lead-in is measured again without it.
void RemeasureTrailers(Grab& g, const std::vector<Found*>& blocks) {
  for (size_t i = 0; i + 1 < blocks.size(); ++i) {
    if (blocks[i]->end > blocks[i + 1]->start) DecodeUpTo(g, *blocks[i], blocks[i + 1]->start);
  }
}

// Prints the line of kept block i and writes it, with the pause up to the next one. The blocks
// of a group (Loader::group) are one group in the image and have one line after the last.
void WriteBlock(Grab& g, const std::vector<Found*>& blocks, size_t i) {
  const Found& f = *blocks[i];
  const Loader& l = *FindLoader(f.type);
  const bool last = i + 1 == blocks.size();
  const bool grouped = l.group != nullptr;
  const bool group_first = grouped && (i == 0 || blocks[i - 1]->unit != f.unit);
  const bool group_last = grouped && (last || blocks[i + 1]->unit != f.unit);
  Restore(g, f, static_cast<int32_t>(i));
  PrintBlockInfo(g, f.type);
  const double pause = Measure(g, f.end, last ? g.rawlen : blocks[i + 1]->start);
  Restore(g, f, static_cast<int32_t>(i + 1));
  g.pause = pause;
  if (group_last) PrintGroupLine(g, l);
  if (!last && (!grouped || group_last)) {
    PrintPause(g);
    WarnCut(g);
  }
  if (group_first) SaveGroupStart(g, l.group);
  SaveBlock(g);
  if (group_last) SaveGroupEnd(g);
  if (grouped && !group_last) WarnCut(g);
}

// What no loader decoded: the stretches of signal between the kept blocks.
void ReportUndecoded(Grab& g, const std::vector<Found*>& blocks) {
  int32_t from = 0;
  for (size_t i = 0; i <= blocks.size(); ++i) {
    const int32_t to = i < blocks.size() ? blocks[i]->start : g.rawlen;
    FindSignal(g, from, to, [&](int32_t a, int32_t b) {
      const double at = SecondsAt(g, a);
      Print(Format("Undecoded signal at %.3f s, %.3f s long\n", at, SecondsAt(g, b) - at));
      return true;
    });
    if (i < blocks.size()) from = blocks[i]->end;
  }
}

}  // namespace

int32_t ConvertAuto(Grab& g) {
  StartImage(g);
  FamilyBlocks scans = ScanFamilies(g);
  TrimTrailers(g, scans.found);
  const std::vector<Unit> units = MakeUnits(scans.found, scans.units);
  const std::vector<Found*> blocks = KeepBlocks(scans.found, units, RankUnits(units));
  RemeasureTrailers(g, blocks);
  for (size_t i = 0; i < blocks.size(); ++i) WriteBlock(g, blocks, i);
  g.block = static_cast<int32_t>(blocks.size());
  Print("\n");
  WarnCut(g);
  ReportUndecoded(g, blocks);
  FinishImage(g);
  return g.block;
}

}  // namespace rlmgrab
