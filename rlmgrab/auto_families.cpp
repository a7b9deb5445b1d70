#include "rlmgrab/auto_families.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "rlmgrab/loader_table.h"
#include "rlmgrab/tone_skip.h"
#include "rlmgrab/turbo_loaders.h"
#include "rlmgrab/voc_edges.h"

namespace rlmgrab {

void ResetRun(Grab& g) {
  static_cast<RomState&>(g) = RomState{};
  static_cast<TurboState&>(g) = TurboState{};
  static_cast<ChainState&>(g) = ChainState{};
  g.rom = g.stt = g.g180 = g.g720 = g.ace = g.ere = g.nova = g.mast = g.ket = g.rain = 0;
  g.joe = g.ocn = g.zoi = 0;
  g.pos = g.pilot = g.trailing = g.num_blocks = g.data_cut = 0;
  g.pause = g.carry = 0;
  g.run_byte = 0;
  g.run_sum = 0;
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

// The record of g with its data cut to g.pos bytes (the rest of g's buffer is not copied).
BlockRecord RecordOf(Grab& g) {
  std::vector<uint8_t> data = std::move(g.data);
  BlockRecord r = static_cast<const BlockRecord&>(g);
  g.data = std::move(data);
  r.data.assign(g.data.begin(), g.data.begin() + std::min(g.pos, kDataSize));
  return r;
}

// Decodes every block of loader `l` (its switch set to `setting`) from the stream's start on,
// numbering its units from 0. g's stream stands at its start with no window built.
void ScanFamily(Grab& g, const Loader& l, int32_t setting, FamilyBlocks& out) {
  ResetRun(g);
  g.*l.chosen = setting;
  bool chain_open = false;
  const bool mast = l.type == kMastertronic;
  // A Standard Turbo Tape data block reads its length from the header before it: the two are
  // ranked together, which tells a header from a Zoids block of the same bytes.
  const bool stt = l.type == kStt;
  bool stt_open = false;
  // A Mastertronic chain ends where its next sub-block does not follow; the next one starts
  // in the format of a first chain.
  auto end_mast_chain = [&] {
    if (!mast) return;
    static_cast<ChainState&>(g) = ChainState{};
    g.num_blocks = 0;
  };
  // Tone searches jump past what holds no tone long enough (their pause is
  // measured again when the blocks are merged).
  const bool tone = l.type == kRom || l.type == kNova || l.type == kOcean;
  const int32_t least = l.type == kRom ? g.MIN_ROM_PILOT : l.min_pilot;
  int32_t retry_at = 0;
  while (g.dataleft == 1) {
    if (tone && g.cur >= retry_at) {
      const ToneSkip skip = SkipToTone(g, l.bit0, l.bit1, least);
      g.cur = skip.to;
      retry_at = skip.retry_at;
    }
    // A Players chain ends with an empty block, or where its next block does not follow.
    if (l.type == kPlayers && g.joe > 1 && g.blocklen == 0 && g.blockend == 0) g.joe = 1;
    g.pause = 0;
    g.PilotOK = SearchPilot(g, l);
    if (!g.PilotOK) {
      if (l.type == kPlayers) g.joe = 1;
      chain_open = false;
      end_mast_chain();
      continue;
    }
    const int32_t start = g.lead_start;
    g.lst_pilot = g.pilot;
    g.SyncOK = l.sync ? l.sync(g) : 1;
    if (!g.SyncOK) continue;
    g.overflow = 0;
    // The Mastertronic decoder writes its group's start when it counts a chain's first
    // sub-block; the scan writes nothing, so it counts that one from 1 and takes it back.
    const bool mast_first = mast && g.num_blocks == 0;
    if (mast_first) g.num_blocks = 1;
    g.DataOK = l.decode(g);
    if (mast_first) g.num_blocks -= 1;
    if (g.DataOK && l.byte_runs && g.overflow) g.cur = g.last;
    if (!g.DataOK) {
      if (l.type == kPlayers) g.joe = 1;
      chain_open = false;
      end_mast_chain();
      continue;
    }
    if (l.counts_down) g.*l.chosen -= 1;
    // A block that follows its chain's previous one without a lead-in belongs to its chain.
    // A Mastertronic chain also keeps the sub-blocks that come with a lead-in of their own.
    const bool stt_data = stt && stt_open && g.turboid == 0;
    const bool follows = mast ? !mast_first : chain_open && g.pilot == 0;
    if (!follows && !stt_data) ++out.units;
    chain_open = l.type == kPlayers;
    stt_open = stt;
    Found f{.type = l.type,
            .start = start,
            .end = g.cur,
            .core_end = l.type == kNova || l.type == kOcean ? g.trail_at : g.cur,
            .setting = setting,
            .unit = out.units - 1,
            .follows = follows,
            .quality = Quality(g, l),
            .cut_short = l.byte_runs && g.overflow != 0,
            .rec = RecordOf(g),
            .rom = g,
            .turbo = g,
            .chain = g,
            .joe = g.joe};
    out.found.push_back(std::move(f));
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
    const int32_t setting = g.*l.chosen;
    if (which == Families::kChosen && setting == 0) continue;
    if (l.type == kOcean && which == Families::kChosen) {
      jobs.push_back({&l, setting});  // the type its switch asks for
    } else if (l.type == kOcean) {
      for (int32_t type = 1; type <= 3; ++type) jobs.push_back({&l, type});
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
  if (g.spans.empty() && g.rawlen > 0) {
    w.spans.assign(1, RawSpan{0, g.rawlen, g.raw.data()});
  } else {
    w.spans = g.spans;
  }
  w.rawlen = g.rawlen;
  w.rate = g.rate;
  w.cycle = g.cycle;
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
  std::vector<std::exception_ptr> failures(n);
  const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
  // A VOC's edges are listed once, for every family's stream.
  std::vector<int32_t> edge_list;
  const std::vector<int32_t>* edges =
      ShareVocEdges(g, edge_list, static_cast<int32_t>(std::min<size_t>(cores, 16))) ? &edge_list : nullptr;
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < n; i = next++) {
      try {
        states[i] = std::make_unique<Grab>();
        StartOver(g, edges, *states[i]);
        ScanFamily(*states[i], *jobs[i].loader, jobs[i].setting, results[i]);
        // Only the last state is needed afterwards: give the others' memory back now.
        if (i + 1 != n) states[i].reset();
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> threads;
  for (size_t t = 1; t < std::min(cores, n); ++t) {
    // Where no more threads can be started, the ones running do the rest.
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : failures)
    if (e) std::rethrow_exception(e);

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
  static_cast<GrabSettings&>(g) = last;
  static_cast<BlockRecord&>(g) = last;
  static_cast<RomState&>(g) = last;
  static_cast<TurboState&>(g) = last;
  static_cast<ChainState&>(g) = last;
  g.PilotOK = last.PilotOK;
  g.SyncOK = last.SyncOK;
  g.DataOK = last.DataOK;
  g.lst_pilot = last.lst_pilot;
  g.cur = last.cur;
  g.last = last.last;
  g.dataleft = last.dataleft;
  return all;
}

}  // namespace rlmgrab
