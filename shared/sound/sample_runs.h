// The one fast path of sample output: the many short runs of a generator stored straight into
// the VOC buffer, and the recorded samples of all 256 values of a byte or pulse copied whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shared/sound/output_stage.h"

class SamplePatterns;

// Emits the runs of a generator with the same samples, blocks and files as PlaySB, but without
// a call per run: a run of up to kShortRun samples that leaves the VOC buffer short of full is
// stored straight into it (as a 16- or kShortRun-byte store into the buffer's spare room; bytes
// past the position are filled again before they are written). Every other run, every run to
// the card and every pause goes through PlaySB/PauseSB. The writer keeps the current level
// `amp` and the buffer position to itself: it hands them back to `out` at Sync() and on
// destruction, so `out` must not be used otherwise while a writer is attached to it.
class SampleRunWriter {
 public:
  static constexpr int kShortRun = 64;

  explicit SampleRunWriter(OutputStage& out)
      : amp(out.amp), out_(out), low_(StoredLevel(kLow, out.upside_down)),
        high_(StoredLevel(kHigh, out.upside_down)) {
    Attach();
  }
  SampleRunWriter(const SampleRunWriter&) = delete;
  SampleRunWriter& operator=(const SampleRunWriter&) = delete;
  ~SampleRunWriter() { Sync(); }

  // `len` samples at `level`, as PlaySB(out, level, len).
  void Run(int level, int len) {
    if (static_cast<unsigned>(len - 1) < unsigned{kShortRun} && len < end_ - pos_) {
      // Most pulses are a few samples long: one 16-byte store, else a kShortRun-byte one.
      if (len <= 16)
        std::memset(pos_, Stored(level), 16);
      else
        std::memset(pos_, Stored(level), kShortRun);
      pos_ += len;
      pending_ += static_cast<uint64_t>(len);
      return;
    }
    Detach();
    PlaySB(out_, level, len);
    Attach();
  }
  // One pulse: `len` samples at the current level, then the level flips.
  void Pulse(int len) {
    Run(amp, len);
    Toggle();
  }
  // Flips the current level as ToggleAmp does.
  void Toggle() { amp = amp == kLow ? kHigh : kLow; }
  // PauseSB(out, level, pause).
  void Pause(int level, int pause) {
    Detach();
    PauseSB(out_, level, pause);
    Attach();
  }
  // Stores the samples `patterns` holds for each of values[0, count) in turn while they leave
  // the buffer short of full; returns how many values were stored (0 for the card). The caller
  // emits the next value its own way, and then may go on here. Defined below.
  inline size_t CopyEach(const SamplePatterns& patterns, const uint8_t* values, size_t count);
  // CopyEach of the one value `v`: true when it was stored.
  bool Copy(const SamplePatterns& patterns, uint8_t v) { return CopyEach(patterns, &v, 1) == 1; }
  // Hands the level, the buffer position and the count of emitted samples back to `out`.
  void Sync() {
    Detach();
    Attach();
  }

  int amp;  // the current level, kLow or kHigh

 private:
  // The sample byte that goes into the file for `level` (kLow and kHigh swap with /u).
  uint8_t Stored(int level) const {
    return level == kLow ? low_ : level == kHigh ? high_ : static_cast<uint8_t>(level);
  }
  // Takes the buffer position from `out` (no direct stores for the card or a small buffer).
  void Attach() {
    pos_ = end_ = nullptr;
    if (!out_.voc || out_.vocbuf.size() < static_cast<size_t>(out_.vocbuflen) + kShortRun) return;
    pos_ = out_.vocbuf.data() + out_.vocpos;
    end_ = out_.vocbuf.data() + out_.vocbuflen;
  }
  // Gives the position, the count and the level back to `out`; no direct stores until Attach.
  void Detach() {
    out_.amp = amp;
    if (pos_ != nullptr) out_.vocpos = static_cast<int>(pos_ - out_.vocbuf.data());
    out_.emitted += pending_;
    pending_ = 0;
    pos_ = end_ = nullptr;
  }

  OutputStage& out_;
  uint8_t* pos_ = nullptr;
  uint8_t* end_ = nullptr;
  uint64_t pending_ = 0;
  uint8_t low_, high_;
};

// Records the samples a generator makes, as they would go into a VOC file, instead of emitting
// them: the interface of SampleRunWriter that generators use (amp, Run, Pulse, Toggle).
class SampleRecorder {
 public:
  // Appends to `into`, at most `limit` samples in all; the recording starts at `level`.
  SampleRecorder(const OutputStage& out, int level, std::vector<uint8_t>& into, size_t limit)
      : amp(level), into_(into), limit_(limit), upside_down_(out.upside_down) {}
  void Run(int level, int len) {
    if (len <= 0) return;
    if (into_.size() + static_cast<size_t>(len) > limit_) {
      overflow = true;
      return;
    }
    into_.insert(into_.end(), static_cast<size_t>(len), StoredLevel(level, upside_down_));
  }
  void Pulse(int len) {
    Run(amp, len);
    Toggle();
  }
  void Toggle() { amp = amp == kLow ? kHigh : kLow; }

  int amp;
  bool overflow = false;  // the samples passed `limit`; the recording is incomplete

 private:
  std::vector<uint8_t>& into_;
  size_t limit_;
  int upside_down_;
};

// The samples of all 256 values of a byte (or a pulse byte), recorded once from the value's own
// generator, for output whose every value leaves the level where it found it: such a value's
// samples depend on the value only, so a long run of values is copied from them one by one.
class SamplePatterns {
 public:
  // Most samples of all 256 patterns together.
  static constexpr size_t kMostSamples = size_t{1} << 20;

  // Records the patterns with `gen(recorder, value)`, which must generate the samples of that
  // value starting at level `amp`; `after(value)` runs after each value (to keep what else the
  // generator leaves behind). Returns false (patterns unusable) when a value does not end at
  // the level it started at or the samples would pass kMostSamples.
  template <class Gen, class After>
  bool Build(const OutputStage& out, int amp, Gen gen, After after) {
    samples_.clear();
    SampleRecorder rec(out, amp, samples_, kMostSamples);
    for (int v = 0; v < 256; ++v) {
      start_[v] = static_cast<uint32_t>(samples_.size());
      gen(rec, static_cast<uint8_t>(v));
      if (rec.overflow || rec.amp != amp) return false;
      after(static_cast<uint8_t>(v));
    }
    start_[256] = static_cast<uint32_t>(samples_.size());
    // Room for a whole short copy from the start of any pattern.
    samples_.resize(samples_.size() + SampleRunWriter::kShortRun);
    return true;
  }
  template <class Gen>
  bool Build(const OutputStage& out, int amp, Gen gen) {
    return Build(out, amp, gen, [](uint8_t) {});
  }

  const uint8_t* Samples(uint8_t v) const { return samples_.data() + start_[v]; }
  size_t Length(uint8_t v) const { return start_[v + 1] - start_[v]; }

 private:
  std::vector<uint8_t> samples_;
  uint32_t start_[257] = {};
};

inline size_t SampleRunWriter::CopyEach(const SamplePatterns& patterns, const uint8_t* values, size_t count) {
  // The position in a local: the sample stores could otherwise alias the writer's members.
  uint8_t* pos = pos_;
  uint8_t* const end = end_;
  size_t i = 0;
  for (; i < count; ++i) {
    const size_t n = patterns.Length(values[i]);
    if (n >= static_cast<size_t>(end - pos)) break;
    // A short pattern goes as one store of a fixed size (the bytes past it are filled again
    // before they are written); the patterns end with room for it.
    const uint8_t* from = patterns.Samples(values[i]);
    if (n <= 8)
      std::memcpy(pos, from, 8);
    else if (n <= size_t{kShortRun})
      std::memcpy(pos, from, kShortRun);
    else
      std::memcpy(pos, from, n);
    pos += n;
  }
  if (pos_ != nullptr) {
    pending_ += static_cast<uint64_t>(pos - pos_);
    pos_ = pos;
  }
  return i;
}
