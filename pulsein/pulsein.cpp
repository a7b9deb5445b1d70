#include "pulsein/pulsein.h"

#include <cstdio>

#include "shared/error.h"
#include "shared/helpers.h"
#include "shared/out_file.h"

namespace pulsein {

namespace {

void PrintUsage() {
  std::printf("\nUsage: PULSEIN FILE.VOC [OUTPUT.TAP]\n\n");
  std::printf("                  /tresh n  Set Treshold value to n [0-255]\n");
  std::printf("                  /chan  n  Use channel n of WAV/FLAC/AIFF input (0 = mix all)\n");
  std::printf("                  /u        Upside down: invert the input signal\n");
}

void LoadSamples(Run& run) {
  CheckLoadResult(LoadSampling(run.finp, run.input, run.voc));
  // Without a rate a sample has no length: nothing could be measured.
  if (run.voc.rawlen > 0 && run.voc.rate <= 0)
    Error("Input file carries no sampling rate, pulses cannot be measured!");
}

bool High(const Run& run, int32_t i) { return run.voc.raw[static_cast<size_t>(i)] > run.Treshold; }

}  // namespace

void ParseCommandLine(Run& run, const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (IsSwitch(word)) {
      char c = word.size() > 1 ? word[1] : '\0';
      if (c == 't') {
        run.Treshold = SwitchValue(args, i);
      } else if (c == 'c') {
        run.input.chan = SwitchValue(args, i);
      } else if (c == 'u') {
        run.input.upside_down = true;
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
  const bool high = High(run, run.cur);
  run.cur = SkipSamples(run.voc.raw.data(), run.cur, end, run.Treshold, high);
  return run.cur - run.last;
}

int64_t PulseLen(const Run& run, int32_t pulse) {
  return static_cast<int64_t>(pulse * kC64Clock / (static_cast<double>(run.voc.rate) * kTapUnitCycles));
}

void ConvertSamples(Run& run) {
  if (run.voc.rawlen > 0 && High(run, 0)) run.voc.raw[0] = static_cast<uint8_t>(255 - run.voc.raw[0]);
  // The zeros of a pulse that ends with the samples are still written.
  while (run.cur < run.voc.rawlen || run.numzeros != 0) {
    if (run.numzeros == 0) {
      run.len = PulseLen(run, GetPulse(run));
      run.len += PulseLen(run, GetPulse(run));
      if (run.len > 255) {
        run.numzeros = run.len / kTapZeroUnits;
        if (run.numzeros == 0) run.numzeros = 1;
      }
    }
    uint8_t b = 0;
    if (run.numzeros != 0)
      --run.numzeros;
    else
      b = static_cast<uint8_t>(run.len);
    PutTapByte(run.tap, b);
  }
}

int Main(const std::vector<std::string>& args) {
  std::printf("\nVOC to C64 TAP Converter v0.04b\n");
  if (args.empty()) {
    PrintUsage();
    return 0;
  }
  Run run;
  ParseCommandLine(run, args);
  RefuseSameFile(run.finp, run.fout);
  LoadSamples(run);
  OpenTapTemp(run.tap, run.fout, "TMP", run.finp);
  CreateTapOutput(run.tap, run.fout);
  std::printf("Creating .TAP file ...\n");
  std::fflush(stdout);
  ConvertSamples(run);
  FinishTap(run.tap, run.fout);
  return 0;
}

}  // namespace pulsein
