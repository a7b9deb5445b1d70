#include "rlmgrab/auto_scan.h"

#include <algorithm>
#include <climits>
#include <string>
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

// A chain of blocks (or one block) that is kept or dropped as a whole.
struct Unit {
  int32_t start = INT32_MAX, end = 0, quality = 2, bytes = 0;
  bool cut_short = false, kept = false;
};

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

int32_t ConvertAuto(Grab& g) {
  g.ofh.Create(g.fout);
  WriteImageHeader(g);
  if (!g.tap) g.cycle = g.rate / 3500000.0;
  Print("\nCreating 1.13 version .RLM file ... \n\n");
  FamilyBlocks scans = ScanFamilies(g);
  const std::vector<Found>& found = scans.found;
  const int32_t unit_count = scans.units;
  // A unit is as good as its worst block; the best units claim their stretch first.
  std::vector<Unit> units(unit_count);
  for (const Found& f : found) {
    Unit& u = units[f.unit];
    u.start = std::min(u.start, f.start);
    u.end = std::max(u.end, f.end);
    u.quality = std::min(u.quality, f.quality);
    u.cut_short = u.cut_short || f.cut_short;
    // The byte a gap ended is no byte of the block.
    u.bytes += f.rec.pos - (f.cut_short ? 1 : 0);
  }
  std::vector<int32_t> order(unit_count);
  for (int32_t i = 0; i < unit_count; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    // A passing checksum first; a block without one proves no more than a failing one, so
    // among those the one with more bytes, and at equal bytes a block that ended where its
    // header said before one a gap cut short (another loader's block read with a wrong header:
    // a Standard Turbo Tape header read as a Zoids block).
    const bool good_a = units[a].quality == 2, good_b = units[b].quality == 2;
    if (good_a != good_b) return good_a;
    if (units[a].bytes != units[b].bytes) return units[a].bytes > units[b].bytes;
    if (units[a].cut_short != units[b].cut_short) return units[b].cut_short;
    return units[a].start < units[b].start;
  });
  std::vector<const Unit*> kept;
  for (int32_t i : order) {
    Unit& u = units[i];
    bool free = true;
    for (const Unit* k : kept) free = free && (u.end <= k->start || u.start >= k->end);
    if (!free) continue;
    u.kept = true;
    kept.push_back(&u);
  }
  std::vector<const Found*> blocks;
  for (const Found& f : found)
    if (units[f.unit].kept) blocks.push_back(&f);
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const Found* a, const Found* b) { return a->start < b->start; });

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
  if (blocks.empty()) Print("-- Error: No blocks found... please consult the documentation!\n");
  g.ofh.Close();
  return g.block;
}

}  // namespace rlmgrab
