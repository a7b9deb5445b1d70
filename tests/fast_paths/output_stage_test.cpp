// The output stage's direct stores (PlaySB's short runs, SampleRunWriter's runs, sample copies
// and patterns) against the plain rule of a run memset into the buffer, block by block.
#include <gtest/gtest.h>

#include <vector>

#include "shared/output_stage.h"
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

// The level that SampleRunWriter::Stored turns into the byte `b`.
int LevelOf(uint8_t b, int upside_down) {
  if (!upside_down) return b;
  return b == kLow ? kHigh : b == kHigh ? kLow : b;
}

struct Op {
  enum Kind { kRun, kPulse, kToggle, kPause, kSamples, kPattern } kind;
  int level = kLow;
  int len = 0;
  std::vector<uint8_t> bytes;  // kSamples: the samples; kPattern: 64 bytes and more
};

std::vector<Op> RandomOps(size_t n) {
  std::vector<Op> ops;
  for (size_t i = 0; i < n; ++i) {
    Op op{static_cast<Op::Kind>(Random()() % 6)};
    op.level = Pick(kLevels);
    op.len = Pick(kLengths);
    if (op.kind == Op::kPulse && Random()() % 2) op.len = 1 + static_cast<int>(Random()() % 70);
    if (op.kind == Op::kPause) op.len = static_cast<int>(Random()() % 4);
    if (op.kind == Op::kSamples || op.kind == Op::kPattern) {
      const size_t count = op.kind == Op::kPattern ? 64 + 8 : static_cast<size_t>(std::max(0, op.len % 300));
      for (size_t k = 0; k < count; ++k)
        op.bytes.push_back(static_cast<uint8_t>(Random()() % 3 ? Pick(kLevels) : static_cast<int>(Random()() % 256)));
      if (op.kind == Op::kPattern) op.len = static_cast<int>(Random()() % 70);
    }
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
      const std::string fast = RenderVoc(st, [&](OutputStage& out) {
        SampleRunWriter w(out);
        for (const Op& op : ops) {
          switch (op.kind) {
            case Op::kRun: w.Run(op.level, op.len); break;
            case Op::kPulse: w.Pulse(op.len); break;
            case Op::kToggle: w.Toggle(); break;
            case Op::kPause: w.Pause(op.level, op.len); break;
            case Op::kSamples:
              if (!w.Samples(op.bytes.data(), op.bytes.size()))
                for (uint8_t b : op.bytes) w.Run(LevelOf(b, st.upside_down), 1);
              break;
            case Op::kPattern:
              if (!w.Pattern(op.bytes.data(), static_cast<size_t>(op.len)))
                for (int k = 0; k < op.len; ++k) w.Run(LevelOf(op.bytes[k], st.upside_down), 1);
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
            case Op::kSamples:
              for (uint8_t b : op.bytes) PlainPlay(out, LevelOf(b, st.upside_down), 1);
              break;
            case Op::kPattern:
              for (int k = 0; k < op.len; ++k) PlainPlay(out, LevelOf(op.bytes[k], st.upside_down), 1);
              break;
          }
        }
      });
      ASSERT_TRUE(SameBytes(fast, plain)) << "buffer " << st.vocbuflen << " upside down " << st.upside_down << " round " << round;
    }
  }
}
