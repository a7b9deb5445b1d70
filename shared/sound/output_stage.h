// The sample output stage of the two players: runs of 8-bit square-wave samples go to a VOC or
// WAV file (shared/voc_writer.h) or to the sound card's double buffer (shared/card_sink.h).
// PlaySB is the rule of every sample; SampleRunWriter (shared/sample_runs.h) its one fast path.
#pragma once

#include <cstdint>
#include <string>

#include "shared/sound/card_sink.h"
#include "shared/sound/voc_writer.h"

// Signal levels of generated sound (unsigned 8-bit): low, high, and the silent middle level.
inline constexpr int kLow = 0x10;
inline constexpr int kHigh = 0xF0;
inline constexpr int kSilence = 0x80;

// The whole state of the stage for one run, with the file sink's own state (VocSink) and the
// card sink's (CardSink). Set `voc`, `freq` and `fout` before InitVOC/InitSB.
struct OutputStage : VocSink, CardSink {
  int voc = 0;         // 1: samples go to the file `fout`; 0: to the card
  int wav = 0;         // with voc: 1 writes a WAV file instead of a VOC file
  int upside_down = 0; // 1: the signal is inverted, kLow and kHigh trade places (kSilence stays)
  int freq = 44100;    // sampling frequency in Hz
  int amp = kLow;      // current level, kLow or kHigh
  std::string fout;    // name of the VOC or WAV file
  std::string finp;    // the run's input file, which the card's sound file must not be
  bool replace = false;  // "/y": the card's sound file may replace a file of other content
  uint64_t emitted = 0;  // samples PlaySB has emitted so far, to either sink

};

// The sample byte that goes out for `level` with `upside_down` set: kLow and kHigh swap places.
inline uint8_t StoredLevel(int level, int upside_down) {
  if (upside_down) level = level == kLow ? kHigh : level == kHigh ? kLow : level;
  return static_cast<uint8_t>(level);
}

// Emits `len` samples at level `amp` to the chosen sink; len <= 0 emits nothing (the card sink
// still checks the keyboard, as after every run). With
// `upside_down` set a run of kLow is emitted as kHigh and the other way round.
void PlaySB(OutputStage& out, int amp, int len);
// Emits pause * freq / 1000 samples (floating point, truncated) at `amp`.
void PauseSB(OutputStage& out, int amp, int pause);
// Flips out.amp: kHigh if it is kLow, else kLow.
void ToggleAmp(OutputStage& out);
