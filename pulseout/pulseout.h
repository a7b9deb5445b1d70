// PULSEOUT: turns the pulses of a C64 TAP file into square-wave sound, written to a VOC or WAV
// file or played through the sound card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/files/input_bytes.h"
#include "shared/sound/output_stage.h"

namespace pulseout {

// Sampling frequency of the VOC output, and of the card with /play.
inline constexpr int kVocFreq = 30303;
inline constexpr int kPlayFreq = 44100;
// Sampling frequency of the WAV output ("/wav").
inline constexpr int kWavFreq = 44100;
// Highest frequency /freq accepts.
inline constexpr int32_t kMaxFreq = 1000000;

// The state of one run, with the program's initial values.
struct Run {
  OutputStage out;     // voc = 1, freq = kVocFreq, amp = kLow
  int32_t nfreq = 0;   // frequency given with /freq; 0: none
  int files = 0;       // file names on the command line
  std::string finp;    // the TAP file
  std::string fout;    // the VOC (or WAV) file
  InputBytes input;          // the TAP file's bytes, mapped or read
  const uint8_t* pulses = nullptr;  // the pulse bytes (in `input`)
  size_t npulses = 0;               // bytes at `pulses`

  Run() {
    out.voc = 1;
    out.freq = kVocFreq;
    out.amp = kLow;
  }
};

// True for a switch word that takes the next word as its value ("/freq").
bool SwitchTakesValue(const std::string& word);

// True when the command line `args` plays through the card (/play is the last of /play and
// /wav): ParseCommandLine's answer, asked before anything is printed; false for a refused line.
bool PlaysThroughCard(const std::vector<std::string>& args);

// Reads the switches and file names into `run`, derives the output name and applies /freq.
// Ends the run with the command-line errors (a /freq value that is no number or above the
// highest frequency among them).
void ParseCommandLine(Run& run, const std::vector<std::string>& args);

// Samples in the whole pulse of TAP byte `b` at `freq` Hz (a 0 byte is 20400 cycles), truncated.
int PulseSamples(uint8_t b, int freq);

// Emits every pulse of run.pulses (low half first, the odd sample on the high half), then one
// second at the low level, through the output stage that the caller has set up.
void PlayPulses(Run& run);

// The whole program; `args` are the command-line words after the program name. Returns the
// exit status of a normal run; errors end it through Error().
int Main(const std::vector<std::string>& args);

}  // namespace pulseout
