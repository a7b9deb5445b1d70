// Reads back a VOC file as the suite's output stage writes it, for sample-exact tests: the
// sampling rate, the generated samples, and those samples as runs of (level, count).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// One stretch of equal samples.
struct VocRun {
  int level = 0;
  int64_t count = 0;
  bool operator==(const VocRun&) const = default;
};
std::ostream& operator<<(std::ostream& os, const VocRun& run);

// What a written VOC file holds.
struct VocContent {
  int freq = 0;                  // rate of the opening block (type 9: as stored; type 1: from
                                 // the time constant, 1000000 / (256 - tc))
  int opening_type = 0;          // 1 or 9
  std::vector<uint8_t> opening;  // the samples of the opening block (one 0 for our writer)
  std::vector<uint8_t> samples;  // the samples of all continuation blocks, in order
  std::vector<uint32_t> block_counts;  // sample count of each continuation block
  bool terminated = false;       // the file ends with a type-0 block
};

// Parses the bytes of a VOC file. Throws std::runtime_error naming the fault when the file is
// not of the form the output stage writes (header, opening block type 1 or 9, continuation
// blocks of type 2, terminator), or when anything follows the terminator.
VocContent ParseVoc(const std::string& bytes);

// Runs of equal samples, in order; adjacent runs always differ in level.
std::vector<VocRun> ToRuns(const std::vector<uint8_t>& samples);

// Reads and parses the file at `path` and returns the runs of its continuation samples.
std::vector<VocRun> ReadVocRuns(const std::string& path);

// Builds expected runs from the rules a test checks: Add merges with the previous run when the
// level is the same and drops counts of 0, so the result compares directly with ToRuns.
class RunList {
 public:
  RunList& Add(int level, int64_t count);
  // Adds the runs of `other` after these ones.
  RunList& Append(const RunList& other);
  const std::vector<VocRun>& runs() const { return runs_; }
  int64_t total() const;

 private:
  std::vector<VocRun> runs_;
};

// The expected signal of a square-wave generator, written pulse by pulse: a pulse holds the
// current level for `n` samples and then flips it (low 0x10, high 0xF0), as the players do.
class SquareWave {
 public:
  explicit SquareWave(int level = 0x10) : level_(level) {}
  // `n` samples at the current level, then the level flips (also for n 0).
  SquareWave& Pulse(int64_t n);
  // Two pulses of `n` samples: a whole C64 wave, which ends at the level it started.
  SquareWave& C64Pulse(int64_t n);
  // `n` samples at the current level, which stays.
  SquareWave& Hold(int64_t n);
  SquareWave& SetLevel(int level);
  int level() const { return level_; }
  const RunList& runs() const { return runs_; }

 private:
  int level_;
  RunList runs_;
};
