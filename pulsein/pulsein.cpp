#include "pulsein/pulsein.h"

#include <cstdio>
#include <vector>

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
  // No samples: nothing to measure (and a sampling without samples may carry no rate).
  if (run.voc.rawlen <= 0) return;
  if (High(run, 0)) run.voc.raw[0] = static_cast<uint8_t>(255 - run.voc.raw[0]);
  // The walk works on local copies of the run's fields and hands the pulse bytes to the writer
  // in large pieces; the lengths of the common short halves come from a table.
  const uint8_t* raw = run.voc.raw.data();
  const int32_t end = run.voc.rawlen;
  const int32_t treshold = run.Treshold;
  constexpr int32_t kTabled = 4096;
  std::vector<int64_t> lens(kTabled);
  for (int32_t i = 0; i < kTabled; ++i) lens[static_cast<size_t>(i)] = PulseLen(run, i);
  auto half = [&](int32_t& cur, int32_t& last) -> int64_t {
    last = cur;
    if (cur < end) cur = SkipSamples(raw, cur, end, treshold, raw[cur] > treshold);
    const int32_t pulse = cur - last;
    return pulse < kTabled ? lens[static_cast<size_t>(pulse)] : PulseLen(run, pulse);
  };
  int32_t cur = run.cur, last = run.last;
  int64_t len = run.len, numzeros = run.numzeros;
  constexpr size_t kPiece = 1 << 16;
  std::vector<uint8_t> piece(kPiece);
  size_t n = 0;
  // The zeros of a pulse that ends with the samples are still written.
  while (cur < end || numzeros != 0) {
    if (numzeros == 0) {
      len = half(cur, last);
      len += half(cur, last);
      if (len > 255) {
        numzeros = len / kTapZeroUnits;
        if (numzeros == 0) numzeros = 1;
      }
    }
    uint8_t b = 0;
    if (numzeros != 0)
      --numzeros;
    else
      b = static_cast<uint8_t>(len);
    piece[n++] = b;
    if (n == kPiece) {
      PutTapBytes(run.tap, piece.data(), n);
      n = 0;
    }
  }
  PutTapBytes(run.tap, piece.data(), n);
  run.cur = cur;
  run.last = last;
  run.len = len;
  run.numzeros = numzeros;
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
