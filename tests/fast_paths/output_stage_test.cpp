// The output stage's one fast path (SampleRunWriter's short runs and its copies of recorded
// patterns) and PlaySB against the plain rule of a run memset into the buffer, block by block.
#include <gtest/gtest.h>

#include <vector>

#include "shared/sound/output_stage.h"
#include "shared/sound/sample_runs.h"
#include "support/fast_path_inputs.h"
#include "support/plain_output.h"

using fastpath::PlainPause;
using fastpath::PlainPlay;
using fastpath::Random;
using fastpath::RenderVoc;
using fastpath::SameBytes;
using fastpath::StageSettings;

namespace {

// Buffers of the ordinary size and small ones whose borders every few runs cross, upright and
// upside down, at a type 1 and a type 9 rate.
const StageSettings kStages[] = {{44100, 65535, 0}, {44100, 65535, 1}, {22050, 100, 0}, {44100, 64, 1},
                                 {44100, 65, 0},    {8000, 200, 1},    {96000, 1000, 0}};
// Run lengths at the borders of the 16- and 64-byte stores and of the buffers.
const int kLengths[] = {-1, 0, 1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 66, 99, 100, 101, 199, 200, 255, 256, 1000, 65534, 65535, 65536};
const int kLevels[] = {kLow, kHigh, kSilence, 0, 255};

int Pick(const int* v, size_t n) { return v[Random()() % n]; }
template <size_t N>
int Pick(const int (&v)[N]) { return Pick(v, N); }

struct Op {
  enum Kind { kRun, kPulse, kToggle, kPause, kPattern } kind;
  int level = kLow;
  int len = 0;  // kPattern: the value whose pattern is copied
};

// The levels of every value's pattern: from none to well past the short copies.
std::vector<std::vector<int>> RandomPatterns() {
  std::vector<std::vector<int>> levels(256);
  for (int v = 0; v < 256; ++v) {
    const int n = v < 200 ? v % 70 : static_cast<int>(Random()() % 300);
    for (int k = 0; k < n; ++k) levels[v].push_back(Random()() % 3 ? Pick(kLevels) : static_cast<int>(Random()() % 256));
  }
  return levels;
}

std::vector<Op> RandomOps(size_t n) {
  std::vector<Op> ops;
  for (size_t i = 0; i < n; ++i) {
    Op op{static_cast<Op::Kind>(Random()() % 5)};
    op.level = Pick(kLevels);
    op.len = Pick(kLengths);
    if (op.kind == Op::kPulse && Random()() % 2) op.len = 1 + static_cast<int>(Random()() % 70);
    if (op.kind == Op::kPause) op.len = static_cast<int>(Random()() % 4);
    if (op.kind == Op::kPattern) op.len = static_cast<int>(Random()() % 256);
    ops.push_back(op);
  }
  return ops;
}

}  // namespace

TEST(FastPathOutputStage, ShortRunsOfPlaySBAreThePlainRuns) {
  for (const StageSettings& st : kStages) {
    for (int round = 0; round < 4; ++round) {
      std::vector<std::pair<int, int>> runs;
      for (int i = 0; i < 3000; ++i)
        runs.push_back({Pick(kLevels), round == 0 ? 1 + i % 66 : Random()() % 4 ? static_cast<int>(Random()() % 70) : Pick(kLengths)});
      const std::string fast = RenderVoc(st, [&](OutputStage& out) {
        for (auto [level, len] : runs) PlaySB(out, level, len);
      });
      const std::string plain = RenderVoc(st, [&](OutputStage& out) {
        for (auto [level, len] : runs) PlainPlay(out, level, len);
      });
      ASSERT_TRUE(SameBytes(fast, plain)) << "buffer " << st.vocbuflen << " upside down " << st.upside_down << " round " << round;
    }
  }
}

TEST(FastPathOutputStage, RunWriterStoresAsThePlainRuns) {
  for (const StageSettings& st : kStages) {
    for (int round = 0; round < 6; ++round) {
      const std::vector<Op> ops = RandomOps(2000);
      const std::vector<std::vector<int>> levels = RandomPatterns();
      const std::string fast = RenderVoc(st, [&](OutputStage& out) {
        SamplePatterns patterns;
        ASSERT_TRUE(patterns.Build(out, out.amp, [&](SampleRecorder& rec, uint8_t v) {
          for (int level : levels[v]) rec.Run(level, 1);
        }));
        SampleRunWriter w(out);
        for (const Op& op : ops) {
          switch (op.kind) {
            case Op::kRun: w.Run(op.level, op.len); break;
            case Op::kPulse: w.Pulse(op.len); break;
            case Op::kToggle: w.Toggle(); break;
            case Op::kPause: w.Pause(op.level, op.len); break;
            case Op::kPattern:
              if (!w.Copy(patterns, static_cast<uint8_t>(op.len)))
                for (int level : levels[op.len]) w.Run(level, 1);
              break;
          }
        }
      });
      const std::string plain = RenderVoc(st, [&](OutputStage& out) {
        for (const Op& op : ops) {
          switch (op.kind) {
            case Op::kRun: PlainPlay(out, op.level, op.len); break;
            case Op::kPulse: PlainPlay(out, out.amp, op.len); ToggleAmp(out); break;
            case Op::kToggle: ToggleAmp(out); break;
            case Op::kPause: PlainPause(out, op.level, op.len); break;
            case Op::kPattern:
              for (int level : levels[op.len]) PlainPlay(out, level, 1);
              break;
          }
        }
      });
      ASSERT_TRUE(SameBytes(fast, plain)) << "buffer " << st.vocbuflen << " upside down " << st.upside_down << " round " << round;
    }
  }
}
