// The card sink of the output stage: samples go into the half of the card's double buffer
// that is not playing, through the card driver (shared/sb/sb.h), with the keyboard checked.
#pragma once

#include <cstdint>

struct OutputStage;  // shared/output_stage.h

// The card sink's state in the output stage (the two halves of the card's buffer), owned from
// InitSB to StopSB.
struct CardSink {
  uint8_t* sbbuf[2] = {nullptr, nullptr};
  int sbbuflen = 1024;   // bytes per half
  int sbcurrpage = 1;    // index of the half being filled
  int sbpos = 0;         // next byte to fill in that half
  bool sb_running = false;
};

// Card sink. InitSB first makes the card's sound output ready: a sound file (RLMAUDIO=file:)
// is refused when it is `finp` or holds other content without `replace`, and is created at
// the first InitSB of the run. It then starts auto-initialised playback of both halves at
// `freq`, the first half pre-filled with kSilence. PlaySBCard fills halves and hands a full one
// over once the card has moved on to it, checking the keyboard (a key ends the run with
// "Key pressed!" after StopSB). StopSB stops the card at once.
void InitSB(OutputStage& out);
void PlaySBCard(OutputStage& out, int amp, int len);
void StopSB(OutputStage& out);
// At the end of a run that played through the card: StopSB, then finishes the card's sound
// output (a sound file is completed and closed; a write error ends the run naming the file).
void FinishSB(OutputStage& out);
