/*
 * Turns the command line into a Run, loads the sampling into it and measures its pulses into TAP
 * bytes or a chart. Main sets the order: names are parsed and checked, the samples loaded, and
 * only then is the output created, filled and finished. The steps share that one Run, so
 * ConvertSamples needs the samples and rate loaded and the tap set up first. The chart takes the
 * same conversion path but holds the bytes in memory.
 */
#include "pulsein/pulsein.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "pulsein/robust_scan.h"
#include "shared/files/input_bytes.h"
#include "shared/files/out_file.h"
#include "shared/formats/output_guard.h"
#include "shared/frontend/pulse_histogram.h"
#include "shared/run/command_line.h"
#include "shared/run/command_words.h"
#include "shared/run/console_out.h"
#include "shared/run/console_text.h"
#include "shared/run/error.h"

namespace pulsein {

namespace {

// Without a rate a sample has no length: nothing could be measured.
void CheckRate(const Run& run) {
  // PulseUnits divides by the rate, so it must be above 0 once there are samples; an empty
  // sampling passes with any rate.
  if (run.voc.rawlen > 0 && run.voc.rate <= 0)
    Error("Input file carries no sampling rate, pulses cannot be measured!");
}

void PrintUsage() {
  ConsolePrintf("\nUsage: PULSEIN FILE.VOC [OUTPUT.TAP]\n\n");
  ConsolePrintf("                  /tresh n  Set Treshold value to n [0-255]\n");
  ConsolePrintf("                  /chan  n  Use channel n of WAV/FLAC/AIFF input (0 = mix all)\n");
  ConsolePrintf("                  /u        Upside down: invert the input signal\n");
  ConsolePrintf("                  /y        Yes: replace an existing output file\n");
  ConsolePrintf("                  /robust   Robust front end for worn or noisy tapes\n");
  ConsolePrintf("                  /hist     Chart the pulse lengths; writes no output file\n");
  ConsolePrintf("%s", kExitStatusLine);
}

// The samples as stretches: those of the mapped file, or voc.raw whole.
std::vector<ByteSpan> Spans(const Run& run) {
  if (!run.spans.empty()) return run.spans;
  return {{run.voc.raw.data(), static_cast<size_t>(run.voc.rawlen)}};
}

// Sample `i` (below rawlen) as the pass reads it.
int32_t SampleAt(const Run& run, int32_t i) {
  // At -1 no turned value is set yet, and sample 0 reads as its stored byte like the others.
  if (i == 0 && run.first >= 0) return run.first;
  if (run.spans.empty()) return run.voc.raw[static_cast<size_t>(i)];
  size_t at = static_cast<size_t>(i);
  for (const ByteSpan& s : run.spans) {
    if (at < s.length) return s.data[at];
    at -= s.length;
  }
  return 0;
}

}  // namespace

void LoadSamples(Run& run) {
  CheckLoadResult(LoadSamplingInput(run.file, run.finp, run.input, run.voc, &run.spans));
  CheckRate(run);
}

void ParseCommandLine(Run& run, const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (IsSwitch(word)) {
      // The first letter after the switch sign decides, so /r and /robust are the same; a bare
      // sign gives '\0' and is reported as invalid.
      char c = word.size() > 1 ? word[1] : '\0';
      if (c == 't') {
        run.Treshold = SwitchValue(args, i, kTresholdRange);
        run.treshold_set = true;
      } else if (c == 'c') {
        run.input.chan = SwitchValue(args, i, kChannelRange);
      } else if (c == 'u') {
        run.input.upside_down = true;
      } else if (c == 'y') {
        run.replace = true;
      } else if (c == 'r') {
        run.robust = true;
      } else if (c == 'h') {
        run.hist = true;
      } else if (c != 's') {
        invalidoption(word);
      }
    } else {
      TakeFileName(word, run.files, run.finp, run.fout);
    }
  }
  CheckFileNames(run.files, run.finp, run.fout, "TAP");
}

int32_t GetPulse(Run& run) {
  run.last = run.cur;
  const int32_t end = run.voc.rawlen;
  if (run.cur >= end) return 0;
  // Through SampleAt a turned first sample counts with its turned value; the search starts one
  // sample on, so a half has at least one sample.
  const bool high = SampleAt(run, run.cur) > run.Treshold;
  int32_t cur = run.cur + 1;
  // Across the stretches of the samples, each from the index where cur lies in it.
  int32_t from = 0;
  for (const ByteSpan& s : Spans(run)) {
    const int32_t to = from + static_cast<int32_t>(s.length);
    if (cur < to) {
      // With spans of 100 and 50 samples and cur at 120, the second span is searched from 20 to
      // 50. A half that reaches a span's end runs on into the next with the same class.
      cur = from + SkipSamples(s.data, cur - from, to - from, run.Treshold, high);
      if (cur < to) break;
    }
    from = to;
  }
  run.cur = cur;
  return run.cur - run.last;
}

void ConvertSamples(Run& run) {
  // No samples: nothing to measure (and a sampling without samples may carry no rate).
  if (run.voc.rawlen <= 0) return;
  if (run.robust) {
    EdgeSettings settings;
    settings.rate = run.voc.rate;
    if (run.treshold_set) settings.fixed_treshold = std::clamp(run.Treshold, 0, 255);
    run.robust_info = ScanPulsesRobust(Spans(run), settings, run.tap);
    run.cur = run.voc.rawlen;
    return;
  }
  run.cur = 0;
  run.numzeros = 0;
  // Cleared so that SampleAt gives the stored byte, not one turned by an earlier pass.
  run.first = -1;
  int32_t first = SampleAt(run, 0);
  // At threshold 127 a first sample of 200 becomes 55 and is low; at threshold 50 a sample of 180
  // becomes 75 and is still high, so the class is worked out again for ScanPulses.
  if (first > run.Treshold) first = 255 - first;
  run.first = first;
  const ScanEnd end = ScanPulses(Spans(run), run.Treshold, first > run.Treshold, run.voc.rate, run.tap);
  run.cur = end.cur;
  run.last = end.last;
  run.len = end.len;
}

// Must name the same letters for which ParseCommandLine calls SwitchValue, or the two would
// disagree on which words are values.
bool SwitchTakesValue(const std::string& word) {
  const char c = word.size() > 1 ? word[1] : '\0';
  return c == 't' || c == 'c';
}

void PrintHistogram(Run& run) {
  run.tap.mode = TapMode::kHold;
  ConvertSamples(run);
  // Bytes still in the writer's buffer must reach held before the chart reads it.
  FlushTapBuffer(run.tap);
  std::string how;
  if (!run.robust)
    how = Format("Cut at the fixed threshold %d (a sample above it is high)", run.Treshold);
  else if (run.treshold_set)
    how = Format("Robust: midpoint fixed above %d, dead band +-%.1f levels on average, pulses end %s",
                 run.Treshold, run.robust_info.band, run.robust_info.end_rising ? "rising" : "falling");
  else
    how = Format("Robust: midpoint %.1f, dead band +-%.1f levels on average, pulses end %s",
                 run.robust_info.midpoint, run.robust_info.band,
                 run.robust_info.end_rising ? "rising" : "falling");
  ConsoleWrite(PulseHistogram(run.tap.held, RomLoaderMarks(), how));
}

int Main(const std::vector<std::string>& args) {
  if (AsksForVersion(args)) return PrintVersion("pulsein");
  // TAP data on standard output: the console text goes to standard error.
  ChooseConsole(args, SwitchTakesValue);
  ConsolePrintf("\nVOC to C64 TAP Converter v0.04b\n");
  if (args.empty() || AsksForHelp(args)) {
    PrintUsage();
    return 0;
  }
  Run run;
  ParseCommandLine(run, args);
  // The chart writes no file, so its output name is left out of the check.
  RefuseUnusableNames(run.finp, run.hist ? "" : run.fout);
  if (run.hist) {
    LoadSamples(run);
    PrintHistogram(run);
    return 0;
  }
  CheckOutput(run.finp, run.fout, run.files == 1, OutputKind::kTap, run.replace);
  LoadSamples(run);
  // Created after loading, so a sampling that ends the run with a loader error does not get this
  // far.
  CreateTapOutput(run.tap, run.fout);
  ConsolePrintf("Creating .TAP file ...\n");
  ConsoleFlush();
  ConvertSamples(run);
  FinishTap(run.tap);
  return 0;
}

}  // namespace pulsein
