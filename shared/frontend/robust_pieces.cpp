#include "shared/frontend/robust_pieces.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "shared/run/parallel_for.h"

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

// A sampling: its stretches (kept alive by the caller) one after another, where each starts,
// and its samples.
struct Sampling {
  const std::vector<ByteSpan>& spans;
  std::vector<int64_t> starts;
  int64_t total = 0;
};

// The sampling of `spans`, which the caller keeps alive while it is used.
Sampling SamplingOf(const std::vector<ByteSpan>& spans) {
  Sampling s{spans, {}, 0};
  for (const ByteSpan& span : spans) {
    s.starts.push_back(s.total);
    s.total += static_cast<int64_t>(span.length);
  }
  return s;
}

// The samples [from, to) of sampling `s` fed to `finder`.
void FeedRange(EdgeFinder& finder, const Sampling& s, int64_t from, int64_t to) {
  for (size_t k = 0; k < s.spans.size() && from < to; ++k) {
    const int64_t begin = s.starts[k], end = begin + static_cast<int64_t>(s.spans[k].length);
    if (end <= from) continue;
    const int64_t until = std::min(end, to);
    finder.Feed(s.spans[k].data + (from - begin), static_cast<size_t>(until - from));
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
  explicit Onward(GlitchMerger& merger) : merger(&merger) {}
  GlitchMerger* merger;
  void Put(const Crossing* c, size_t n) override { merger->Put(c, n); }
};

// How a sampling is cut (PieceSettings with its choices made): threads at most, and the
// samples of a lead and of a piece.
struct Cut {
  unsigned threads = 1;
  int64_t lead = 0, piece = 0;
};

// The cut of a sampling of `total` samples that `how` asks for (its zeros chosen).
Cut CutOf(const PieceSettings& how, const EdgeSettings& settings, int64_t total) {
  Cut cut;
  cut.threads =
      std::min(how.threads > 0 ? how.threads : std::max(1u, std::thread::hardware_concurrency()), kMostThreads);
  cut.lead = how.lead_samples > 0 ? how.lead_samples : std::max<int64_t>(settings.rate, 1);
  cut.piece = how.piece_samples;
  const int64_t shared_out = total / (static_cast<int64_t>(cut.threads) * kPiecesPerThread) + 1;
  if (cut.piece <= 0) cut.piece = std::max(kLeadsPerPiece * cut.lead, std::min(kMostPieceSamples, shared_out));
  return cut;
}

// One finder over the whole sampling `s`, into `pulses`.
RobustReading InOnePass(const Sampling& s, const EdgeSettings& settings, RobustPulseBytes& pulses) {
  EdgeFinder finder(settings, pulses);
  FeedRange(finder, s, 0, s.total);
  finder.Finish();
  return ReadingOf(finder.Course(), pulses);
}

// One piece: the samples [begin, end), read by a finder that starts at `lead_from`; where that
// finder stood at `begin` and at `end`.
struct Piece {
  int64_t begin = 0, end = 0, lead_from = 0;
  std::unique_ptr<PieceSink> sink;
  EdgeCourse at_begin, at_end;
  bool done = false;  // read (guarded by PieceQueue::lock)
};

// The pieces of a sampling of `total` samples as `cut` cuts it, none read yet.
std::vector<Piece> PiecesOf(int64_t total, const Cut& cut) {
  std::vector<Piece> pieces(static_cast<size_t>((total + cut.piece - 1) / cut.piece));
  for (size_t j = 0; j < pieces.size(); ++j) {
    Piece& p = pieces[j];
    p.begin = static_cast<int64_t>(j) * cut.piece;
    p.end = std::min(total, p.begin + cut.piece);
    p.lead_from = std::max<int64_t>(0, p.begin - cut.lead);
  }
  return pieces;
}

// How the pieces are read: the sampling's settings, those of the pieces' finders (which pass on
// all they find, with no glitch length: each piece merges its own), the glitch length, a lead.
struct PieceReading {
  EdgeSettings settings, unmerged;
  double glitch = 0;
  int64_t lead = 0;
};

// How the pieces of a sampling read with `settings` are read, with the lead of `cut`.
PieceReading PieceReadingOf(const EdgeSettings& settings, const Cut& cut) {
  PieceReading how{settings, settings, GlitchSamples(settings), cut.lead};
  how.unmerged.min_half_cycles = 0;
  return how;
}

// Reads piece `p` of sampling `s` with a finder of its own, which learns the levels in the lead.
void ReadPiece(const Sampling& s, const PieceReading& how, Piece& p) {
  Nowhere unused;
  const auto finder = std::make_unique<EdgeFinder>(how.unmerged, unused);
  // A lead in which a level has hardly followed the signal (a long pause on one side) cannot
  // end in the course of the finder before; the lead then starts earlier.
  for (int tries = 1;; ++tries) {
    finder->Finish();
    p.sink = std::make_unique<PieceSink>(how.glitch, how.settings, p.end - p.begin);
    finder->SendTo(*p.sink);
    finder->Resume(finder->StartCourse(p.lead_from));
    FeedRange(*finder, s, p.lead_from, p.begin);
    if (finder->Settled() || p.lead_from == 0 || tries == kLeadTries) break;
    p.lead_from = std::max<int64_t>(0, p.lead_from - how.lead * tries);
  }
  p.at_begin = finder->Course();
  p.sink->drop = static_cast<uint64_t>(p.at_begin.tallies.found);
  FeedRange(*finder, s, p.begin, p.end);
  finder->Finish();
  p.at_end = finder->Course();
}

// The pieces joined in order into the reading of the whole sampling: the finder that read up
// to a piece's start is its truth there.
struct PieceJoin {
  PieceJoin(const PieceReading& how, RobustPulseBytes& pulses)
      : pulses(pulses), merger(how.glitch, pulses), onward(merger),
        truth(std::make_unique<EdgeFinder>(how.unmerged, onward)) {}
  PieceJoin(const PieceJoin&) = delete;
  PieceJoin& operator=(const PieceJoin&) = delete;
  RobustPulseBytes& pulses;
  GlitchMerger merger;                 // the merge of the whole sampling, into `pulses`
  Onward onward;                       // to `merger`
  std::unique_ptr<EdgeFinder> truth;   // reads on where a piece cannot be taken, and tells whether one can
  EdgeCourse course;                   // where the finder of everything so far stands
  size_t read_again = 0;
};

// Takes piece `p` as its own finder read it: its sums added to the truth's, its crossings
// merged on from the truth's (`first`: nothing came before it).
void TakePiece(PieceJoin& join, Piece& p, bool first) {
  const EdgeTallies before = join.course.tallies;
  const EdgeTallies read = Minus(p.at_end.tallies, p.at_begin.tallies);
  join.course = p.at_end;
  if (!first) join.course.tallies = Plus(before, read);
  PieceSink& sink = *p.sink;
  for (const Crossing& c : sink.head) join.merger.Put(c);
  if (!sink.split) return;
  join.merger.Finish();
  Crossing last;
  const bool held = sink.merger.FinishButLast(last);
  join.pulses.Join(sink.pulses);
  if (held) join.merger.Put(last);
}

// Joins piece `p` of sampling `s` (`first`: the first piece): as it is when its own finder
// stood the same at its start as the truth, else read on by the truth.
void JoinPiece(const Sampling& s, PieceJoin& join, Piece& p, bool first) {
  if (first || join.truth->SameCourse(join.course, p.at_begin)) {
    TakePiece(join, p, first);
  } else {
    ++join.read_again;
    join.truth->Resume(join.course);
    FeedRange(*join.truth, s, p.begin, p.end);
    join.truth->Finish();
    join.course = join.truth->Course();
  }
  p.sink.reset();
}

// The pieces as they are read and joined at once: each read by whichever thread takes it, at
// most `ahead` pieces past the first not yet joined (so that what the pieces hold stays
// bounded), and joined in order by whichever thread finished the one the join waits for.
struct PieceQueue {
  std::vector<Piece> pieces;
  size_t ahead = 1;
  std::mutex lock;  // guards what follows and every piece's `done`
  std::condition_variable changed;
  size_t joined = 0;     // pieces joined
  bool joining = false;  // a thread is joining pieces
  bool failed = false;   // a reading or a join threw: the pieces left are not read
};

// Waits until piece `j` may be read; false when the reading failed meanwhile.
bool WaitForRoom(PieceQueue& q, size_t j) {
  std::unique_lock<std::mutex> hold(q.lock);
  q.changed.wait(hold, [&] { return j < q.joined + q.ahead || q.failed; });
  return !q.failed;
}

// Marks piece `j` read; unless another thread is joining, joins every read piece that comes
// next in order.
void JoinReadPieces(const Sampling& s, PieceQueue& q, PieceJoin& join, size_t j) {
  std::unique_lock<std::mutex> hold(q.lock);
  q.pieces[j].done = true;
  if (q.joining) return;
  q.joining = true;
  while (!q.failed && q.joined < q.pieces.size() && q.pieces[q.joined].done) {
    const size_t next = q.joined;
    hold.unlock();
    JoinPiece(s, join, q.pieces[next], next == 0);
    hold.lock();
    q.joined = next + 1;
    q.changed.notify_all();
  }
  q.joining = false;
}

// Ends the reading of the pieces after a reading or a join threw.
void Fail(PieceQueue& q) {
  {
    std::lock_guard<std::mutex> hold(q.lock);
    q.failed = true;
  }
  q.changed.notify_all();
}

}  // namespace

RobustReading ReadPulseBytes(const std::vector<ByteSpan>& spans, const EdgeSettings& settings,
                             const PieceSettings& how) {
  const Sampling s = SamplingOf(spans);
  RobustPulseBytes pulses(settings.rate, s.total, false, settings.pause_halves_apart);
  const Cut cut = CutOf(how, settings, s.total);
  if (cut.threads < 2 || s.total <= cut.piece) return InOnePass(s, settings, pulses);
  const PieceReading reading = PieceReadingOf(settings, cut);
  PieceQueue q;
  q.pieces = PiecesOf(s.total, cut);
  q.ahead = static_cast<size_t>(cut.threads) * kPiecesAhead;
  PieceJoin join(reading, pulses);
  ParallelFor(q.pieces.size(), cut.threads, [&](size_t j) {
    try {
      if (!WaitForRoom(q, j)) return;
      ReadPiece(s, reading, q.pieces[j]);
      JoinReadPieces(s, q, join, j);
    } catch (...) {
      Fail(q);
      throw;
    }
  });
  join.merger.Finish();
  RobustReading read = ReadingOf(join.course, pulses);
  read.pieces = q.pieces.size();
  read.pieces_read_again = join.read_again;
  return read;
}
