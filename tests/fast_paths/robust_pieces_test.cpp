// A sampling read in pieces on several threads against one finder reading it whole: the same
// pulse bytes, polarity, crossings, sums and means, whether the pieces' finders come to the
// course of the one before them (joined) or not (read again).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "shared/frontend/robust_pieces.h"
#include "shared/run/parallel_for.h"
#include "support/fast_path_inputs.h"

using fastpath::Random;

namespace {

void Append(std::vector<uint8_t>& s, int v, int n) { s.insert(s.end(), n, static_cast<uint8_t>(std::clamp(v, 0, 255))); }

// A tape's square of short and long halves at levels `low` and `high`, with `noise` levels of
// noise on every sample (0: clean), a glitch now and then (spikes of one or two samples), and
// pauses of one level (low or high, half a second and more) between stretches.
std::vector<uint8_t> Tape(size_t samples, int low, int high, int noise, bool glitches, bool pauses) {
  std::mt19937& random = Random();
  std::uniform_int_distribution<int> half(3, 12), jitter(-noise, noise), pick(0, 999);
  std::vector<uint8_t> s;
  bool up = false;
  while (s.size() < samples) {
    const int k = pick(random);
    if (pauses && k < 2) {
      // The last half before a pause is longer, as where a pause's slow start blurs it.
      Append(s, up ? low : high, 3);
      Append(s, up ? high : low, 22050 + 40 * pick(random));
      continue;
    }
    const int n = half(random);
    for (int i = 0; i < n; ++i) s.push_back(static_cast<uint8_t>(std::clamp((up ? high : low) + jitter(random), 0, 255)));
    if (glitches && k > 990) Append(s, up ? low : high, 1 + k % 2);
    up = !up;
  }
  s.resize(samples);
  return s;
}

RobustReading Read(const std::vector<uint8_t>& samples, const EdgeSettings& settings, const PieceSettings& how,
                   size_t span) {
  std::vector<ByteSpan> spans;
  for (size_t k = 0; k < samples.size(); k += span) spans.push_back({samples.data() + k, std::min(span, samples.size() - k)});
  return ReadPulseBytes(spans, settings, how);
}

// Thread starts granted before the next one fails, as on a machine out of threads.
std::atomic<int> starts_left{0};
std::jthread FailingStart(std::function<void()> body) {
  if (starts_left-- <= 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  return StartThread(std::move(body));
}

void ExpectSame(const RobustReading& a, const RobustReading& b) {
  EXPECT_EQ(a.samples, b.samples);
  EXPECT_TRUE(a.tallies == b.tallies);
  EXPECT_EQ(a.mean_midpoint, b.mean_midpoint);
  EXPECT_EQ(a.mean_band, b.mean_band);
  EXPECT_EQ(a.crossings, b.crossings);
  EXPECT_EQ(a.end_rising, b.end_rising);
  EXPECT_TRUE(a.bytes == b.bytes) << a.bytes.size() << " bytes against " << b.bytes.size();
}

TEST(RobustPiecesFastPath, PiecesReadAsOneFinder) {
  const struct {
    std::string name;
    std::vector<uint8_t> samples;
  } inputs[] = {
      {"clean", Tape(300000, 48, 208, 0, false, false)},
      {"clean, inverted, with pauses", Tape(300000, 208, 48, 0, false, true)},
      {"noise of four levels", Tape(300000, 60, 190, 4, false, false)},
      {"noise of forty levels and glitches", Tape(300000, 40, 215, 40, true, false)},
      {"noise, glitches and pauses", Tape(400000, 50, 200, 12, true, true)},
      {"mixed bytes", fastpath::MixedBytes(200000)},
  };
  std::vector<EdgeSettings> settings(4);
  settings[1].fixed_treshold = 127;
  settings[2].restore_high_pass_hz = 1200;
  settings[3].rate = 11025;
  const PieceSettings one{1, 0, 0};
  // Leads long enough to settle, leads too short to (every piece read again), pieces of about
  // a lead (the leads reach back over several pieces), and the chosen sizes.
  const PieceSettings cuts[] = {{4, 20000, 4000}, {3, 7001, 50}, {8, 3000, 2500}, {0, 0, 0}};
  size_t joined = 0, read_again = 0;
  for (const auto& input : inputs) {
    for (size_t k = 0; k < settings.size(); ++k) {
      const RobustReading whole = Read(input.samples, settings[k], one, input.samples.size());
      EXPECT_GT(whole.crossings, 0u);
      for (const PieceSettings& how : cuts) {
        for (size_t span : {input.samples.size(), size_t{65536}, size_t{4999}}) {
          SCOPED_TRACE(input.name + ", settings " + std::to_string(k) + ", pieces of " +
                       std::to_string(how.piece_samples) + " after leads of " + std::to_string(how.lead_samples) +
                       ", spans of " + std::to_string(span));
          const RobustReading pieces = Read(input.samples, settings[k], how, span);
          ExpectSame(pieces, whole);
          joined += pieces.pieces - 1 - pieces.pieces_read_again;
          read_again += pieces.pieces_read_again;
        }
      }
    }
  }
  // Both ways of taking a piece were taken, many times.
  EXPECT_GT(joined, 1000u);
  EXPECT_GT(read_again, 100u);
}

// Where threads cannot be started, the calling thread (and the one started) read and join
// every piece, in the order the join needs, still as one finder.
TEST(RobustPiecesFastPath, PiecesReadWhereThreadsCannotStart) {
  const std::vector<uint8_t> samples = Tape(400000, 50, 200, 12, true, true);
  const RobustReading whole = Read(samples, EdgeSettings{}, {1, 0, 0}, samples.size());
  for (const int granted : {0, 1}) {
    SCOPED_TRACE(granted);
    starts_left = granted;
    ScopedThreadStart hold(FailingStart);
    // More pieces than the join lets any thread read ahead of it.
    const RobustReading pieces = Read(samples, EdgeSettings{}, {4, 3000, 1500}, 65536);
    ExpectSame(pieces, whole);
    EXPECT_GT(pieces.pieces, 4u * 8 * 2);
  }
}

// Too short to cut, down to nothing.
TEST(RobustPiecesFastPath, ShortSamplings) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{50}, size_t{3001}}) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> s = Tape(n, 48, 208, 3, true, false);
    ExpectSame(Read(s, EdgeSettings{}, {4, 1000, 100}, std::max<size_t>(n, 1)),
               Read(s, EdgeSettings{}, {1, 0, 0}, std::max<size_t>(n, 1)));
  }
}

}  // namespace
