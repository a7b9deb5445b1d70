// PULSEIN: measures the pulses of a sampled C64 cassette (a VOC, WAV, FLAC or AIFF file) and
// writes them as the pulse bytes of a C64 TAP file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pulsein/pulse_scan.h"
#include "pulsein/robust_scan.h"
#include "shared/files/input_bytes.h"
#include "shared/formats/sampling.h"
#include "shared/formats/tap_file.h"

namespace pulsein {

// The state of one run, with the program's initial values.
struct Run {
  int32_t Treshold = 127;  // a sample above it is high, at or below it low
  SoundFileOptions input;  // "/chan n" (WAV, FLAC, AIFF) and "/u" (every sample v reads 255 - v)
  VocState voc;            // raw, rawlen, rate from the sampling's loader
  InputBytes file;         // the sampling's bytes; a plain VOC file's samples are used there
  std::vector<ByteSpan> spans;  // where the samples lie in file, in order; empty: in voc.raw
  int32_t first = -1;      // the first sample as the pass reads it (a high one turned), -1 before
  int32_t cur = 0;         // next sample to examine
  int32_t last = 0;        // where the current half began
  int64_t len = 0;         // the current pulse in TAP units
  int64_t numzeros = 0;    // 0 bytes still to write for an overlong pulse
  int files = 0;           // file names on the command line
  std::string finp, fout;  // the sampling and the TAP file
  bool replace = false;    // an existing output file may be replaced ("/y")
  bool robust = false;     // the robust front end measures the pulses ("/robust")
  bool treshold_set = false;  // "/tresh" was given: it fixes the robust front end's midpoint
  bool hist = false;       // print the chart of pulse lengths instead of writing ("/hist")
  RobustScanInfo robust_info;  // how the robust front end cut the samples
  TapWriter tap;           // the TAP output
};

// True for a switch word that takes the next word as its value ("/tresh", "/chan").
bool SwitchTakesValue(const std::string& word);

// Reads the switches and file names into `run` and derives the output name. Ends the run with
// the command-line errors.
void ParseCommandLine(Run& run, const std::vector<std::string>& args);

// Loads the sampling `finp` into `run`: a plain VOC file is mapped and its samples used where
// they lie, every other input read into voc.raw. Ends the run with the loader's errors.
void LoadSamples(Run& run);

// Measures one half of a pulse: the run of samples from `cur` on one side of the threshold.
// Returns its length in samples (0 at the end of the samples) and leaves `cur` after it.
int32_t GetPulse(Run& run);

// Turns the loaded samples into pulse bytes through run.tap (set up by the caller), from the
// start of the samples; a high first sample is read as 255 minus its value. A pulse of more
// than 255 units becomes len / 2550 0 bytes, at least one. With run.robust the robust front
// end finds the crossings instead and each pulse runs from one falling crossing to the next.
void ConvertSamples(Run& run);

// Measures the loaded samples as ConvertSamples does, keeping the pulse bytes, and prints
// their chart (PulseHistogram) with the ROM loader's waves marked and how they were cut.
void PrintHistogram(Run& run);

// The whole program; `args` are the command-line words after the program name.
int Main(const std::vector<std::string>& args);

}  // namespace pulsein
