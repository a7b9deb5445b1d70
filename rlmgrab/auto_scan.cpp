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
#include "shared/console_out.h"
#include "shared/console_text.h"
#include "shared/error.h"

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
  int32_t start = INT32_MAX, end = 0, bytes = 0;
  bool good = false, cut_short = false, zoids = false;
  bool text_header = false;    // a Standard Turbo Tape header whose name is text
  bool behind_header = false;  // a Zoids reading of a stretch such a header reads too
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

// Puts the stream back to its start, its caches kept where they are keyed by what they hold.
void RestartStream(Grab& g) {
  g.cur = 0;
  g.last = 0;
  g.dataleft = 1;
  g.span_at = 0;
  EdgeWindow& e = g.edge;
  e.n = 0;
  e.lo = 0;
  e.next = 0;
  e.carry = false;
  e.built = false;
  e.at = 0;
  e.from = -1;
}

// Whether `f` is a Standard Turbo Tape header whose 16-byte name is all printable text.
bool IsTextHeader(const Found& f) {
  if (f.type != kStt || f.turbo.turboid == 0 || f.rec.pos < 31) return false;
  for (int32_t n = 15; n < 31; ++n)
    if (f.rec.data[n] < 0x20 || f.rec.data[n] > 0x7E) return false;
  return true;
}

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
  g.*l.chosen = f.setting;
  g.overflow = 0;
  const bool ok = SearchPilot(g, l) && g.lead_start == f.start && (!l.sync || l.sync(g)) &&
                  l.decode(g) && g.pos == f.rec.pos &&
                  std::equal(f.rec.data.begin(), f.rec.data.end(), g.data.begin());
  if (ok) {
    f.cut_short = l.byte_runs && g.overflow;
    if (f.cut_short) g.cur = g.last;
    f.end = g.cur;
    f.rec = static_cast<const BlockRecord&>(g);
    f.rec.data.assign(g.data.begin(), g.data.begin() + std::min(g.pos, kDataSize));
    f.rom = g;
    f.turbo = g;
    f.chain = g;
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
  static_cast<RomState&>(g) = f.rom;
  static_cast<TurboState&>(g) = f.turbo;
  static_cast<ChainState&>(g) = f.chain;
  g.joe = f.joe;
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

int32_t ConvertAuto(Grab& g) {
  g.ofh.Create(g.fout);
  WriteImageHeader(g);
  if (!g.tap) g.cycle = g.rate / 3500000.0;
  Print("\nCreating 1.13 version .RLM file ... \n\n");
  FamilyBlocks scans = ScanFamilies(g);
  std::vector<Found>& found = scans.found;
  const int32_t unit_count = scans.units;
  // A trailer tone follows its block without a pause: what a trailer measure read after a
  // silence is the next block's lead-in.
  for (Found& f : found) {
    if (f.core_end < f.end) f.core_end = SilenceAt(g, f.core_end, f.end);
  }
  // A unit passes when a block of it passed its check on enough bytes: a chain with one
  // failing block still proves more than a block that passed by chance inside it. The best
  // units claim their stretch first.
  std::vector<Unit> units(unit_count);
  for (Found& f : found) {
    Unit& u = units[f.unit];
    u.start = std::min(u.start, f.start);
    u.good = u.good || f.quality == 2;
    u.end = std::max(u.end, f.end);
    u.zoids = f.type == kZoids;
    u.text_header = u.text_header || IsTextHeader(f);
    u.cut_short = u.cut_short || f.cut_short;
    // The byte a gap ended is no byte of the block.
    u.bytes += f.rec.pos - (f.cut_short ? 1 : 0);
    u.blocks.push_back(&f);
  }
  // Zoids has one block on a tape, ahead of its 180 blocks; a Standard Turbo Tape header with
  // a name of text that a Zoids reading takes whole, to the byte, is a header. A Zoids block
  // whose bytes read as a header with a name of no text stays a Zoids block.
  for (Unit& z : units) {
    if (!z.zoids) continue;
    for (const Unit& h : units)
      z.behind_header = z.behind_header || (h.text_header && h.start < z.end && z.start < h.end);
  }
  std::vector<int32_t> order(unit_count);
  for (int32_t i = 0; i < unit_count; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    // A passing checksum first; a block without one proves no more than a failing one, so
    // among those the one with more bytes, and at equal bytes a block that ended where its
    // header said before one a gap cut short (another loader's block read with a wrong header:
    // a Standard Turbo Tape header read as a Zoids block).
    const bool good_a = units[a].good, good_b = units[b].good;
    if (good_a != good_b) return good_a;
    if (units[a].bytes != units[b].bytes) return units[a].bytes > units[b].bytes;
    if (units[a].cut_short != units[b].cut_short) return units[b].cut_short;
    if (units[a].behind_header != units[b].behind_header) return units[b].behind_header;
    return units[a].start < units[b].start;
  });
  // The stretches claimed so far. A block and the blocks that follow it without a lead-in
  // claim the stretch from its lead-in to the last of them, so that nothing lands inside a
  // chain's group; they are kept while each overlaps no claim, and one that follows a dropped
  // block is dropped with it.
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
  // A trailer that ran into the next kept block's lead-in is measured again without it.
  for (size_t i = 0; i + 1 < blocks.size(); ++i) {
    if (blocks[i]->end > blocks[i + 1]->start)
      DecodeUpTo(g, *blocks[i], blocks[i + 1]->start);
  }

  for (size_t i = 0; i < blocks.size(); ++i) {
    const Found& f = *blocks[i];
    const bool last = i + 1 == blocks.size();
    // Mastertronic sub-blocks have no line of their own: their chain is one group in the
    // image and one line after its last sub-block.
    const bool mast = f.type == kMastertronic;
    const bool chain_first = mast && (i == 0 || blocks[i - 1]->unit != f.unit);
    const bool chain_last = mast && (last || blocks[i + 1]->unit != f.unit);
    Restore(g, f, static_cast<int32_t>(i));
    PrintBlockInfo(g, f.type);
    const double pause = Measure(g, f.end, last ? g.rawlen : blocks[i + 1]->start);
    Restore(g, f, static_cast<int32_t>(i + 1));
    g.pause = pause;
    if (chain_last) PrintCombinedLine(g);
    if (!last && (!mast || chain_last)) {
      PrintPause(g);
      WarnCut(g);
    }
    if (chain_first) SaveGroupStart(g);
    SaveBlock(g);
    if (chain_last) SaveGroupEnd(g);
    if (mast && !chain_last) WarnCut(g);
  }
  g.block = static_cast<int32_t>(blocks.size());
  Print("\n");
  WarnCut(g);
  // What no loader decoded: the stretches of signal between the kept blocks.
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
  if (blocks.empty()) {
    // The run ends with status 1: an older file of the name stays as it was.
    Print("-- Error: No blocks found... please consult the documentation!\n");
    g.ofh.CloseFailedRun();
  } else {
    g.ofh.Close();
  }
  return g.block;
}

}  // namespace rlmgrab
