#include "rlmgrab/auto_families.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "rlmgrab/loader_table.h"
#include "rlmgrab/tone_skip.h"
#include "rlmgrab/turbo_loaders.h"
#include "rlmgrab/voc_edges.h"
#include "shared/run/parallel_for.h"

namespace rlmgrab {

BlockRecord RecordOf(Grab& g) {
  std::vector<uint8_t> data = std::move(g.data);
  BlockRecord r = static_cast<const BlockRecord&>(g);
  g.data = std::move(data);
  r.data.assign(g.data.begin(), g.data.begin() + std::min(g.pos, kDataSize));
  return r;
}

void ResetRun(Grab& g) {
  static_cast<LoaderStates&>(g) = LoaderStates{};
  g.chosen.fill(0);
  ClearRecord(g);
}

namespace {

// A passing check on fewer bytes than this proves little: noise and the tones of other loaders
// decode into short ROM blocks whose few check bits pass by chance.
constexpr int32_t kLeastCheckedBytes = 8;

// 2 when the block's check passed on enough bytes, 0 when it failed, else 1.
int32_t Quality(const Grab& g, const Loader& l) {
  const std::string mark = GetBlockLine(g, l).mark;
  if (mark.empty()) return 1;
  if (mark != CheckMark(g, true)) return 0;
  return g.pos >= kLeastCheckedBytes ? 2 : 1;
}

// What one pass of a family's scan found.
enum class PassEnd : uint8_t { kBlock, kNoSync, kNoBlock };

// One pass of loader `l`: its lead-in and the block after it, read as the conversion reads
// them, with nothing written. The block's lead-in began at `start`; `group_first` tells the
// first block of a group.
PassEnd ScanPass(Grab& g, const Loader& l, int32_t& start, bool& group_first) {
  g.pause = 0;
  g.PilotOK = SearchPilot(g, l);
  if (!g.PilotOK) return PassEnd::kNoBlock;
  start = g.lead_start;
  g.lst_pilot = g.pilot;
  g.SyncOK = l.sync ? l.sync(g) : 1;
  if (!g.SyncOK) return PassEnd::kNoSync;
  g.overflow = 0;
  group_first = l.group && g.num_blocks == 0;
  g.DataOK = l.decode(g);
  if (g.DataOK && l.byte_runs && g.overflow) g.cur = g.last;
  return g.DataOK ? PassEnd::kBlock : PassEnd::kNoBlock;
}

// What a family's scan knows of the blocks before the next one.
struct ScanLinks {
  bool chain_open = false;      // the last pass decoded a block
  bool decoded_before = false;  // a block was decoded before
};

// How the block just decoded stands to the ones before it (Links): whether it follows the one
// before (and is dropped with it), and whether it starts a unit of its own. A group keeps every
// block after its first, also one with a lead-in of its own. A Standard Turbo Tape data block is
// ranked with its header, which tells a header from a Zoids block of the same bytes.
struct Link {
  bool follows = false;
  bool new_unit = true;
};
Link LinkBlock(const Grab& g, const Loader& l, ScanLinks& scan, bool group_first) {
  Link link;
  if (l.group)
    link.follows = !group_first;
  else
    link.follows = l.links == Links::kWithoutLeadIn && scan.chain_open && g.pilot == 0;
  const bool data_after_header =
      l.links == Links::kDataAfterHeader && scan.decoded_before && g.turboid == 0;
  link.new_unit = !link.follows && !data_after_header;
  scan.chain_open = scan.decoded_before = true;
  return link;
}

// The block `l` has just decoded, its lead-in from `start`, as the scan keeps it.
Found FoundOf(Grab& g, const Loader& l, int32_t start, int32_t setting, int32_t unit, bool follows) {
  return {.type = l.type,
          .start = start,
          .end = g.cur,
          .core_end = l.trail_tone ? g.trail_at : g.cur,
          .setting = setting,
          .unit = unit,
          .follows = follows,
          .quality = Quality(g, l),
          .cut_short = l.byte_runs && g.overflow != 0,
          .rec = RecordOf(g),
          .states = g};
}

// Decodes every block of loader `l` (its switch set to `setting`) from the stream's start on,
// numbering its units from 0. g's stream stands at its start with no window built.
void ScanFamily(Grab& g, const Loader& l, int32_t setting, FamilyBlocks& out) {
  ResetRun(g);
  g.chosen[l.type] = setting;
  ScanLinks scan;
  const int32_t least = LeastLeadIn(g, l);
  int32_t retry_at = 0;
  while (g.dataleft == 1) {
    // Tone searches jump past what holds no tone long enough (their pause is measured again
    // when the blocks are merged).
    if (l.tone && g.cur >= retry_at) {
      const ToneSkip skip = SkipToTone(g, l.bit0, l.bit1, least);
      g.cur = skip.to;
      retry_at = skip.retry_at;
    }
    if (l.chain_over && l.chain_over(g)) l.chain_end(g);
    int32_t start = 0;
    bool group_first = false;
    const PassEnd end = ScanPass(g, l, start, group_first);
    if (end == PassEnd::kNoSync) continue;
    if (end == PassEnd::kNoBlock) {
      // The chain ends where its next block does not follow.
      if (l.chain_end) l.chain_end(g);
      scan.chain_open = false;
      continue;
    }
    if (l.counts_down) g.chosen[l.type] -= 1;
    const Link link = LinkBlock(g, l, scan, group_first);
    if (link.new_unit) ++out.units;
    out.found.push_back(FoundOf(g, l, start, setting, out.units - 1, link.follows));
  }
}

// One family scan: a loader row and the setting its switch gets.
struct Job {
  const Loader* loader;
  int32_t setting;
};

std::vector<Job> Jobs(const Grab& g, Families which) {
  std::vector<Job> jobs;
  for (int32_t i = 0; i < kLoaderCount; ++i) {
    const Loader& l = Loaders()[i];
    const int32_t setting = g.chosen[l.type];
    if (which == Families::kChosen && setting == 0) continue;
    // A value that picks the loader's variant (Ocean's type): the one its switch asks for, or
    // every one.
    const bool variants = l.option.value && !l.counts_down;
    if (variants && which == Families::kChosen) {
      jobs.push_back({&l, setting});
    } else if (variants) {
      for (int32_t v = l.option.value->least; v <= l.option.value->most; ++v) jobs.push_back({&l, v});
    } else {
      // A loader whose setting counts its blocks reads every block of the tape.
      jobs.push_back({&l, l.counts_down ? INT32_MAX : 1});
    }
  }
  return jobs;
}

// A run state over g's input, standing at the stream's start: g's switches, its input's bytes
// read where they lie (g's own buffer as one span), no cache worked out; a VOC's edges read from
// `edges` when it is not null.
void StartOver(const Grab& g, const std::vector<int32_t>* edges, Grab& w) {
  static_cast<GrabSettings&>(w) = g;
  static_cast<StreamLayout&>(w) = SharedLayout(g);
  w.all_edges = edges;
  w.all_edges_treshold = g.Treshold;
}

}  // namespace

FamilyBlocks ScanFamilies(Grab& g, Families which) {
  const std::vector<Job> jobs = Jobs(g, which);
  const size_t n = jobs.size();
  if (n == 0) return {};
  std::vector<FamilyBlocks> results(n);
  // Every job's run state; the last one's is handed back to g.
  std::vector<std::unique_ptr<Grab>> states(n);
  const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
  // A VOC's edges are listed once, for every family's stream.
  std::vector<int32_t> edge_list;
  const std::vector<int32_t>* edges =
      ShareVocEdges(g, edge_list, static_cast<int32_t>(std::min<size_t>(cores, 16))) ? &edge_list : nullptr;
  ParallelFor(n, cores, [&](size_t i) {
    states[i] = std::make_unique<Grab>();
    StartOver(g, edges, *states[i]);
    ScanFamily(*states[i], *jobs[i].loader, jobs[i].setting, results[i]);
    // Only the last state is needed afterwards: give the others' memory back now.
    if (i + 1 != n) states[i].reset();
  });

  FamilyBlocks all;
  for (FamilyBlocks& r : results) {
    for (Found& f : r.found) {
      f.unit += all.units;
      all.found.push_back(std::move(f));
    }
    all.units += r.units;
  }
  // g goes on as the last scan left its run state (its input and caches stay its own).
  Grab& last = *states.back();
  static_cast<GrabSettings&>(g) = std::move(static_cast<GrabSettings&>(last));
  static_cast<BlockRecord&>(g) = std::move(static_cast<BlockRecord&>(last));
  static_cast<LoaderStates&>(g) = last;
  static_cast<PassResults&>(g) = last;
  static_cast<StreamPosition&>(g) = last;
  return all;
}

}  // namespace rlmgrab
