#include "pulseout/pulseout.h"

#include <cstdio>
#include <cstring>

#include "shared/error.h"
#include "shared/helpers.h"
#include "shared/out_file.h"
#include "shared/sb/sb.h"
#include "shared/tap_file.h"

namespace pulseout {

namespace {

// Cycles of the long pulse a 0 byte stands for.
constexpr double kZeroCycles = 20400.0;

void PrintUsage() {
  std::printf("\nUsage: PULSEOUT [switches] FILE.TAP [OUTPUT.VOC]\n\n");
  std::printf("       Switches:  /play     Output to SB instead of .VOC conversion\n");
  std::printf("                  /wav      Create a .WAV file instead of .VOC\n");
  std::printf("                  /freq n   Set sampling frequency to n Hz\n");
  std::printf("                  /u        Upside down: invert the output signal\n");
}

void LoadPulses(Run& run) {
  // A TAP file is used where its pages lie when it can be mapped and carries the signature;
  // every other file is read, which also reports what is wrong with it.
  constexpr size_t kSignatureLen = 12;
  if (run.map.Map(run.finp) && run.map.size() >= static_cast<size_t>(kTapHeaderLen) &&
      std::memcmp(run.map.data(), tapbuf, kSignatureLen) == 0) {
    run.pulses = run.map.data() + kTapHeaderLen;
    run.npulses = run.map.size() - kTapHeaderLen;
    return;
  }
  run.map.Reset();
  const int result = LoadTAP(run.finp, run.mem);
  run.pulses = run.mem.data();
  run.npulses = run.mem.size();
  switch (result) {
    case 0:
      return;
    case 1:
      Error("File not found");
    case 2:
      Error("Not enough memory to load the file!");
    default:
      Error("File is not in C64 TAP format!");
  }
}

}  // namespace

void ParseCommandLine(Run& run, const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (IsSwitch(word)) {
      char c = word.size() > 1 ? word[1] : '\0';
      if (c == 'f') {
        run.nfreq = SwitchValue(args, i);
      } else if (c == 'p') {
        run.out.voc = 0;
        run.out.wav = 0;
        run.out.freq = kPlayFreq;
      } else if (c == 'w') {
        run.out.voc = 1;
        run.out.wav = 1;
        run.out.freq = kWavFreq;
      } else if (c == 'u') {
        run.out.upside_down = 1;
      } else {
        invalidoption(word);
      }
    } else {
      TakeFileName(word, run.files, run.finp, run.fout);
    }
  }
  CheckFileNames(run.files, run.finp, run.fout, run.out.wav ? "WAV" : "VOC");
  if (run.nfreq < 0 || run.nfreq > kMaxFreq)
    Error(Format("Sampling frequency %d Hz is out of range (1 to %d Hz)!", run.nfreq, kMaxFreq));
  if (run.nfreq != 0) run.out.freq = run.nfreq;
}

int PulseSamples(uint8_t b, int freq) {
  if (b != 0) return static_cast<int>(b * 8 * static_cast<double>(freq) / kC64Clock);
  return static_cast<int>(freq * kZeroCycles / kC64Clock);
}

namespace {

// Samples of a pulse that the file writer stores as one whole pattern, and its store size.
constexpr int kPatternLen = 64;

// One pulse of `len` samples through the output stage: the first half at the current level,
// the second, with the odd sample, at the other; the level is the same again afterwards.
void PlayPulse(OutputStage& out, int len) {
  PlaySB(out, out.amp, len / 2);
  ToggleAmp(out);
  PlaySB(out, out.amp, len / 2 + len % 2);
  ToggleAmp(out);
}

// The pulses at `pulses` for a file sink, with the samples of each short pulse stored straight
// into the stage's buffer as one fixed-size copy of that byte value's pattern, while the pulse
// leaves the buffer short of full; every other pulse goes through PlayPulse, which also writes
// the full buffers. The bytes past a pulse's end are filled again before they are written.
void PlayPulsesToFile(OutputStage& out, const int (&samples)[256], const uint8_t* pulses,
                      size_t npulses) {
  // Every pulse starts at the current level and leaves it so: the patterns hold for all.
  const int first = out.amp, second = out.amp == kLow ? kHigh : kLow;
  auto stored = [&](int level) {
    if (!out.upside_down) return static_cast<uint8_t>(level);
    return static_cast<uint8_t>(level == kLow ? kHigh : level == kHigh ? kLow : level);
  };
  alignas(64) uint8_t pattern[256][kPatternLen];
  for (int v = 0; v < 256; ++v) {
    const int len = samples[v] >= 0 && samples[v] <= kPatternLen ? samples[v] : 0;
    std::memset(pattern[v], stored(first), static_cast<size_t>(len / 2));
    std::memset(pattern[v] + len / 2, stored(second), static_cast<size_t>(kPatternLen - len / 2));
  }
  uint8_t* const buf = out.vocbuf.data();
  const int end = out.vocbuflen;
  int pos = out.vocpos;
  uint64_t stored_samples = 0;
  for (size_t i = 0; i < npulses; ++i) {
    const uint8_t b = pulses[i];
    const int len = samples[b];
    if (static_cast<unsigned>(len) <= unsigned{kPatternLen} && pos + len < end) {
      std::memcpy(buf + pos, pattern[b], kPatternLen);
      pos += len;
      stored_samples += static_cast<uint64_t>(len);
      continue;
    }
    out.vocpos = pos;
    PlayPulse(out, len);
    pos = out.vocpos;
  }
  out.vocpos = pos;
  out.emitted += stored_samples;
}

}  // namespace

void PlayPulses(Run& run) {
  OutputStage& out = run.out;
  // The sample count of every byte value, worked out once rather than per pulse.
  int samples[256];
  for (int v = 0; v < 256; ++v) samples[v] = PulseSamples(static_cast<uint8_t>(v), out.freq);
  if (out.voc && out.vocbuflen > 0 &&
      out.vocbuf.size() >= static_cast<size_t>(out.vocbuflen) + kPatternLen) {
    PlayPulsesToFile(out, samples, run.pulses, run.npulses);
  } else {
    for (size_t i = 0; i < run.npulses; ++i) PlayPulse(out, samples[run.pulses[i]]);
  }
  PauseSB(out, out.amp, 1000);
}

int Main(const std::vector<std::string>& args) {
  std::printf("\nC64 TAP to VOC Converter & Play C64 TAP v0.03b\n");
  if (args.empty()) {
    PrintUsage();
    return 0;
  }
  Run run;
  ParseCommandLine(run, args);
  OutputStage& out = run.out;
  if (!out.voc && !SB_Detect()) Error("SoundBlaster could not be detected!");
  LoadPulses(run);
  if (out.voc) {
    RefuseSameFile(run.finp, run.fout);
    std::printf(out.wav ? "\nCreating .WAV file using %d Hz frequency.\n"
                        : "\nCreating .VOC file using %d Hz frequency.\n",
                out.freq);
  } else {
    std::printf("\nStarting playback on SoundBlaster using %d Hz frequency.\n", out.freq);
  }
  std::fflush(stdout);
  out.fout = run.fout;
  if (out.voc)
    InitVOC(out);
  else
    InitSB(out);
  out.amp = kLow;
  PlayPulses(run);
  if (out.voc)
    StopVOC(out);
  else
    StopSB(out);
  return 0;
}

}  // namespace pulseout
