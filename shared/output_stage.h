// The sample output stage of the two players: runs of 8-bit square-wave samples go to a VOC
// file or to the sound card's double buffer. All generating code calls PlaySB only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "shared/out_file.h"

// Signal levels of generated sound (unsigned 8-bit): low, high, and the silent middle level.
inline constexpr int kLow = 0x10;
inline constexpr int kHigh = 0xF0;
inline constexpr int kSilence = 0x80;

// The whole state of the stage for one run. Set `voc`, `freq` and `fout` before InitVOC/InitSB.
struct OutputStage {
  int voc = 0;         // 1: samples go to the file `fout`; 0: to the card
  int wav = 0;         // with voc: 1 writes a WAV file instead of a VOC file
  int upside_down = 0; // 1: the signal is inverted, kLow and kHigh trade places (kSilence stays)
  int freq = 44100;    // sampling frequency in Hz
  int amp = kLow;      // current level, kLow or kHigh
  std::string fout;    // name of the VOC file
  std::string finp;    // the run's input file, which the card's sound file must not be
  bool replace = false;  // "/y": the card's sound file may replace a file of other content
  uint64_t emitted = 0;  // samples PlaySB has emitted so far, to either sink

  // VOC sink, owned from InitVOC to StopVOC.
  OutFile ofh;
  std::vector<uint8_t> vocbuf;  // vocbuflen + 256 bytes while the sink is set up
  int vocbuflen = 65535;        // samples per continuation block
  int vocpos = 0;               // samples in vocbuf not yet written
  uint64_t wavlen = 0;          // WAV form: sample bytes written so far

  // Card sink (the two halves of the card's buffer), owned from InitSB to StopSB.
  uint8_t* sbbuf[2] = {nullptr, nullptr};
  int sbbuflen = 1024;   // bytes per half
  int sbcurrpage = 1;    // index of the half being filled
  int sbpos = 0;         // next byte to fill in that half
  bool sb_running = false;
};

// Card sink. InitSB first makes the card's sound output ready: a sound file (RLMAUDIO=file:)
// is refused when it is `finp` or holds other content without `replace`, and is created at
// the first InitSB of the run. It then starts auto-initialised playback of both halves at
// `freq`, the first half pre-filled with kSilence. PlaySBCard fills halves and hands them over, checking the keyboard
// (a key ends the run with "Key pressed!" after StopSB). StopSB stops the card at once.
void InitSB(OutputStage& out);
void PlaySBCard(OutputStage& out, int amp, int len);
void StopSB(OutputStage& out);
// At the end of a run that played through the card: StopSB, then finishes the card's sound
// output (a sound file is completed and closed; a write error ends the run naming the file).
void FinishSB(OutputStage& out);

// Emits `len` samples at level `amp` to the chosen sink; len <= 0 emits nothing (the card sink
// still checks the keyboard, as after every run). With
// `upside_down` set a run of kLow is emitted as kHigh and the other way round.
void PlaySB(OutputStage& out, int amp, int len);
// Emits pause * freq / 1000 samples (floating point, truncated) at `amp`.
void PauseSB(OutputStage& out, int amp, int pause);
// Flips out.amp: kHigh if it is kLow, else kLow.
void ToggleAmp(OutputStage& out);

// Emits the many short runs of a pulse generator with the same samples, blocks and files as
// PlaySB, but without a call per run: a run of up to kShortRun samples that leaves the VOC
// buffer short of full is stored straight into it (as a kShortRun-byte store into the buffer's
// spare room; bytes past the position are filled again before they are written). Every other
// run, every run to the card and every pause goes through PlaySB/PauseSB. The writer keeps the
// current level `amp` and the buffer position to itself: it hands them back to `out` at Sync()
// and on destruction, so `out` must not be used otherwise while a writer is attached to it.
class SampleRunWriter {
 public:
  static constexpr int kShortRun = 64;

  explicit SampleRunWriter(OutputStage& out) : amp(out.amp), out_(out) {
    low_ = static_cast<uint8_t>(out.upside_down ? kHigh : kLow);
    high_ = static_cast<uint8_t>(out.upside_down ? kLow : kHigh);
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
  // Stores the `n` samples at `samples` (levels as they go into the file) when they leave the
  // buffer short of full; returns false, storing nothing, otherwise (or for the card).
  bool Samples(const uint8_t* samples, size_t n) {
    if (n >= static_cast<size_t>(end_ - pos_)) return false;
    if (n == 0) return true;  // `samples` may be null then
    std::memcpy(pos_, samples, n);
    pos_ += n;
    pending_ += n;
    return true;
  }
  // Stores the first `n` samples of the kShortRun at `pattern` (levels as they go into the
  // file) as one kShortRun-byte copy, when n is at most kShortRun and leaves the buffer short
  // of full; returns false, storing nothing, otherwise (or for the card).
  bool Pattern(const uint8_t* pattern, size_t n) {
    if (n > size_t{kShortRun} || n >= static_cast<size_t>(end_ - pos_)) return false;
    std::memcpy(pos_, pattern, kShortRun);
    pos_ += n;
    pending_ += n;
    return true;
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
  // Hands the level, the buffer position and the count of emitted samples back to `out`.
  void Sync() {
    Detach();
    Attach();
  }

  // The sample byte that goes into the file for `level` (kLow and kHigh swap with /u).
  uint8_t Stored(int level) const {
    return level == kLow ? low_ : level == kHigh ? high_ : static_cast<uint8_t>(level);
  }

  int amp;  // the current level, kLow or kHigh

 private:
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
  uint8_t low_ = kLow, high_ = kHigh;
};
