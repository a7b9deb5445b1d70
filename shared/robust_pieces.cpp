#include "shared/robust_pieces.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// A piece is at least this many leads long, so that the leads read again little of the sampling.
constexpr int64_t kLeadsPerPiece = 4;
// Pieces per thread: more pieces than threads keep every thread busy while the earlier ones
// are joined.
constexpr int64_t kPiecesPerThread = 8;
// Pieces read ahead of the one being joined, per thread: what they hold waits for the join.
constexpr size_t kPiecesAhead = 8;
// A piece is at most this long (unless its leads are longer), so that in a very long sampling
// what the pieces read ahead hold stays a bounded share of the output.
constexpr int64_t kMostPieceSamples = int64_t{1} << 22;
constexpr unsigned kMostThreads = 16;
// A lead is made longer (by one, two, three leads ...) this many times at most.
constexpr int kLeadTries = 4;

// Where a piece's crossings go. Those its finder found in the lead are dropped. The glitch
// merge of the whole sampling can only differ from one of the piece alone up to the first
// crossing that lies a glitch length or more after the one before it (the merge never reaches
// back past such a crossing): the crossings before it are kept as they are, for the merge of
// the whole, and from it on the piece merges its own and builds their pulse bytes.
struct PieceSink final : CrossingSink {
  PieceSink(double glitch, const EdgeSettings& settings, int64_t samples)
      : glitch(glitch), merger(glitch, pulses), pulses(settings.rate, samples, true, settings.pause_halves_apart) {}
  void Put(const Crossing* c, size_t n) override {
    size_t k = 0;
    for (; k < n && received < drop; ++k) ++received;
    received += n - k;
    for (; k < n && !split; ++k) {
      if (!head.empty() && c[k].at - head.back().at >= glitch) {
        split = true;
        break;  // the split crossing is the merge's first
      }
      head.push_back(c[k]);
    }
    if (k < n) merger.Put(c + k, n - k);
  }
  double glitch;
  uint64_t drop = UINT64_MAX;  // crossings from the lead (all of them until the lead ends)
  uint64_t received = 0;
  std::vector<Crossing> head;  // the crossings before the split, unmerged
  bool split = false;
  GlitchMerger merger;         // from the split on
  RobustPulseBytes pulses;
};

// The samples [from, to) of the sampling `spans`, whose starts are `starts`, fed to `finder`.
void FeedRange(EdgeFinder& finder, const std::vector<SampleSpan>& spans, const std::vector<int64_t>& starts,
               int64_t from, int64_t to) {
  for (size_t s = 0; s < spans.size() && from < to; ++s) {
    const int64_t begin = starts[s], end = begin + static_cast<int64_t>(spans[s].length);
    if (end <= from) continue;
    const int64_t until = std::min(end, to);
    finder.Feed(spans[s].data + (from - begin), static_cast<size_t>(until - from));
    from = until;
  }
}

EdgeTallies Plus(const EdgeTallies& a, const EdgeTallies& b) {
  return {a.found + b.found, a.mid_sum + b.mid_sum, a.band_sum + b.band_sum, a.upper_seen + b.upper_seen,
          a.lower_seen + b.lower_seen};
}

EdgeTallies Minus(const EdgeTallies& a, const EdgeTallies& b) {
  return {a.found - b.found, a.mid_sum - b.mid_sum, a.band_sum - b.band_sum, a.upper_seen - b.upper_seen,
          a.lower_seen - b.lower_seen};
}

RobustReading ReadingOf(const EdgeCourse& course, RobustPulseBytes& pulses) {
  pulses.Finish(course.index);
  const EdgeTallies& t = course.tallies;
  return {course.index,       t, TallyMean(t.mid_sum, t.found), TallyMean(t.band_sum, t.found),
          pulses.Crossings(), pulses.EndRising(), pulses.TakeBytes()};
}

// Takes crossings and keeps none (a finder's sink before its first piece).
struct Nowhere final : CrossingSink {
  void Put(const Crossing*, size_t) override {}
};

// Passes crossings on to the merge of the whole sampling.
struct Onward final : CrossingSink {
  GlitchMerger* merger = nullptr;
  void Put(const Crossing* c, size_t n) override { merger->Put(c, n); }
};

// One piece: the samples [begin, end), read by a finder that starts at `lead_from`; where that
// finder stood at `begin` and at `end`.
struct Piece {
  int64_t begin = 0, end = 0, lead_from = 0;
  std::unique_ptr<PieceSink> sink;
  EdgeCourse at_begin, at_end;
  bool done = false;
};

}  // namespace

RobustReading ReadPulseBytes(const std::vector<SampleSpan>& spans, const EdgeSettings& settings,
                             const PieceSettings& how) {
  std::vector<int64_t> starts;
  int64_t total = 0;
  for (const SampleSpan& s : spans) {
    starts.push_back(total);
    total += static_cast<int64_t>(s.length);
  }
  RobustPulseBytes pulses(settings.rate, total, false, settings.pause_halves_apart);
  const unsigned threads =
      std::min(how.threads > 0 ? how.threads : std::max(1u, std::thread::hardware_concurrency()), kMostThreads);
  const int64_t lead = how.lead_samples > 0 ? how.lead_samples : std::max<int64_t>(settings.rate, 1);
  int64_t piece = how.piece_samples;
  if (piece <= 0)
    piece = std::max(kLeadsPerPiece * lead,
                     std::min(kMostPieceSamples, total / (static_cast<int64_t>(threads) * kPiecesPerThread) + 1));
  // One finder over the whole sampling.
  auto in_one_pass = [&] {
    EdgeFinder finder(settings, pulses);
    FeedRange(finder, spans, starts, 0, total);
    finder.Finish();
    return ReadingOf(finder.Course(), pulses);
  };
  if (threads < 2 || total <= piece) return in_one_pass();

  // Every piece's finder passes on all it finds (no glitch length): the piece merges them.
  EdgeSettings unmerged = settings;
  unmerged.min_half_cycles = 0;
  const double glitch = GlitchSamples(settings);
  std::vector<Piece> pieces(static_cast<size_t>((total + piece - 1) / piece));
  for (size_t j = 0; j < pieces.size(); ++j) {
    Piece& p = pieces[j];
    p.begin = static_cast<int64_t>(j) * piece;
    p.end = std::min(total, p.begin + piece);
    p.lead_from = std::max<int64_t>(0, p.begin - lead);
  }

  // Workers take the pieces in order, at most kPiecesAhead rounds of threads ahead of the one
  // being joined, so that what the pieces hold stays bounded.
  std::mutex lock;
  std::condition_variable changed;
  size_t next = 0, joined = 0;
  std::exception_ptr failure;
  const size_t ahead = static_cast<size_t>(threads) * kPiecesAhead;
  // Each worker reads its pieces with one finder of its own, started afresh for each.
  auto read_piece = [&](EdgeFinder& finder, Piece& p) {
    // A lead in which a level has hardly followed the signal (a long pause on one side) cannot
    // end in the course of the finder before; the lead then starts earlier.
    for (int tries = 1;; ++tries) {
      finder.Finish();
      p.sink = std::make_unique<PieceSink>(glitch, settings, p.end - p.begin);
      finder.SendTo(*p.sink);
      finder.Resume(finder.StartCourse(p.lead_from));
      FeedRange(finder, spans, starts, p.lead_from, p.begin);
      if (finder.Settled() || p.lead_from == 0 || tries == kLeadTries) break;
      p.lead_from = std::max<int64_t>(0, p.lead_from - lead * tries);
    }
    p.at_begin = finder.Course();
    p.sink->drop = static_cast<uint64_t>(p.at_begin.tallies.found);
    FeedRange(finder, spans, starts, p.begin, p.end);
    finder.Finish();
    p.at_end = finder.Course();
  };
  auto work = [&] {
    Nowhere unused;
    std::unique_ptr<EdgeFinder> finder;
    for (;;) {
      size_t j;
      {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return next >= pieces.size() || next < joined + ahead || failure; });
        if (next >= pieces.size() || failure) return;
        j = next++;
      }
      try {
        if (!finder) finder = std::make_unique<EdgeFinder>(unmerged, unused);
        read_piece(*finder, pieces[j]);
      } catch (...) {
        std::lock_guard<std::mutex> hold(lock);
        failure = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> hold(lock);
        pieces[j].done = true;
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  struct JoinAll {
    std::vector<std::thread>& workers;
    std::mutex& lock;
    std::condition_variable& changed;
    size_t& next;
    size_t count;
    ~JoinAll() {
      {
        std::lock_guard<std::mutex> hold(lock);
        next = count;  // no more pieces are started
      }
      changed.notify_all();
      for (std::thread& w : workers) w.join();
    }
  } join_all{workers, lock, changed, next, pieces.size()};
  for (size_t t = 0; t < std::min<size_t>(threads, pieces.size()); ++t) {
    // Where no more threads can be started, the ones running do the rest.
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  if (workers.empty()) return in_one_pass();

  // The pieces in order: the finder that read up to a piece's start is its truth there. A piece
  // whose own finder stood the same there is joined as it is, its sums added to the truth's;
  // any other is read on by the truth.
  GlitchMerger merger(glitch, pulses);
  Onward onward;
  onward.merger = &merger;
  // Reads on where a piece cannot be taken, and tells whether one can.
  const auto truth = std::make_unique<EdgeFinder>(unmerged, onward);
  EdgeCourse course;                  // where the finder of everything so far stands
  size_t read_again = 0;
  for (size_t j = 0; j < pieces.size(); ++j) {
    Piece& p = pieces[j];
    {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [&] { return p.done || failure; });
      if (failure) std::rethrow_exception(failure);
    }
    if (j == 0 || truth->SameCourse(course, p.at_begin)) {
      const EdgeTallies before = course.tallies;
      const EdgeTallies read = Minus(p.at_end.tallies, p.at_begin.tallies);
      course = p.at_end;
      if (j > 0) course.tallies = Plus(before, read);
      PieceSink& sink = *p.sink;
      for (const Crossing& c : sink.head) merger.Put(c);
      if (sink.split) {
        merger.Finish();
        Crossing last;
        const bool held = sink.merger.FinishButLast(last);
        pulses.Join(sink.pulses);
        if (held) merger.Put(last);
      }
    } else {
      ++read_again;
      truth->Resume(course);
      FeedRange(*truth, spans, starts, p.begin, p.end);
      truth->Finish();
      course = truth->Course();
    }
    p.sink.reset();
    {
      std::lock_guard<std::mutex> hold(lock);
      joined = j + 1;
    }
    changed.notify_all();
  }
  merger.Finish();
  RobustReading read = ReadingOf(course, pulses);
  read.pieces = pieces.size();
  read.pieces_read_again = read_again;
  return read;
}
