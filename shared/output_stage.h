// The sample output stage of the two players: runs of 8-bit square-wave samples go to a VOC
// file or to the sound card's double buffer. All generating code calls PlaySB only.
#pragma once

#include <cstdint>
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

// The 26-byte VOC file header the stage writes.
extern const uint8_t vochead[26];

// VOC sink. InitVOC allocates the buffer, creates `fout` and writes the header and the opening
// data block (type 1 for 3892..20000 Hz, whose time constant fits, else type 9 with the exact
// rate). PlayVOC appends `len` samples of `amp`, writing a continuation block of 65535 samples
// whenever the buffer fills. StopVOC writes the last block, the terminator, and closes the file.
// A file that cannot be created or written ends the run with an error naming it.
// With `wav` set the same samples go to an 8-bit mono WAV file at `freq` instead: InitVOC writes
// its header, which every written block brings up to date (a run that ends with an error
// leaves a WAV file of the blocks written so far); a file that would pass 4 GiB is an error.
void InitVOC(OutputStage& out);
void PlayVOC(OutputStage& out, int amp, int len);
void StopVOC(OutputStage& out);

// Card sink. InitSB starts auto-initialised playback of both halves at `freq`, the first half
// pre-filled with kSilence. PlaySBCard fills halves and hands them over, checking the keyboard
// (a key ends the run with "Key pressed!" after StopSB). StopSB stops the card at once.
void InitSB(OutputStage& out);
void PlaySBCard(OutputStage& out, int amp, int len);
void StopSB(OutputStage& out);

// Emits `len` samples at level `amp` to the chosen sink; len <= 0 emits nothing (the card sink
// still checks the keyboard, as after every run). With
// `upside_down` set a run of kLow is emitted as kHigh and the other way round.
void PlaySB(OutputStage& out, int amp, int len);
// Emits pause * freq / 1000 samples (floating point, truncated) at `amp`.
void PauseSB(OutputStage& out, int amp, int pause);
// Flips out.amp: kHigh if it is kLow, else kLow.
void ToggleAmp(OutputStage& out);
