#include "pulseout/pulseout.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shared/files/input_bytes.h"
#include "shared/files/out_file.h"
#include "shared/formats/output_guard.h"
#include "shared/formats/tap_file.h"
#include "shared/formats/wav_name.h"
#include "shared/run/command_line.h"
#include "shared/run/command_words.h"
#include "shared/run/console_out.h"
#include "shared/run/console_text.h"
#include "shared/run/error.h"
#include "shared/sb/audio_sink.h"
#include "shared/sb/sb.h"
#include "shared/sound/sample_runs.h"
#include "shared/sound/voc_writer.h"

namespace pulseout {

namespace {

// Cycles of the long pulse a 0 byte stands for.
constexpr double kZeroCycles = 20400.0;

void PrintUsage() {
  ConsolePrintf("\nUsage: PULSEOUT [switches] FILE.TAP [OUTPUT.VOC]\n\n");
  ConsolePrintf("       Switches:  /play     Output to SB instead of .VOC conversion\n");
  ConsolePrintf("                  /wav      Create a .WAV file instead of .VOC\n");
  ConsolePrintf("                  /freq n   Set sampling frequency to n Hz (up to 1000000)\n");
  ConsolePrintf("                  /u        Upside down: invert the output signal\n");
  ConsolePrintf("                  /y        Yes: replace an existing output file\n");
  ConsolePrintf("%s", kExitStatusLine);
}

void LoadPulses(Run& run) {
  // A TAP file is used where its pages lie when it can be mapped, else read.
  ByteSpan pulses;
  const int result = LoadTapInput(run.input, run.finp, pulses);
  run.pulses = pulses.data;
  run.npulses = pulses.length;
  switch (result) {
    case 0:
      WarnIfTapCut(run.finp, TapDataLength(run.input), pulses.length);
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
  bool mode_switch = false;  // /play or /wav was given
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (IsSwitch(word)) {
      char c = word.size() > 1 ? word[1] : '\0';
      if (c == 'f') {
        run.nfreq = SwitchValue(args, i, {0, kMaxFreq});  // 0 keeps the mode's default
      } else if (c == 'p') {
        mode_switch = true;
        run.out.voc = 0;
        run.out.wav = 0;
        run.out.freq = kPlayFreq;
      } else if (c == 'w') {
        mode_switch = true;
        run.out.voc = 1;
        run.out.wav = 1;
        run.out.freq = kWavFreq;
      } else if (c == 'u') {
        run.out.upside_down = 1;
      } else if (c == 'y') {
        run.out.replace = true;
      } else {
        invalidoption(word);
      }
    } else {
      TakeFileName(word, run.files, run.finp, run.fout);
    }
  }
  // An output the user named *.wav gets a WAV file unless /play or /wav chose the mode.
  if (run.files == 2 && !mode_switch && NamesWavFile(run.fout)) {
    run.out.wav = 1;
    run.out.freq = kWavFreq;
  }
  CheckFileNames(run.files, run.finp, run.fout, run.out.wav ? "WAV" : "VOC");
  if (run.nfreq != 0) run.out.freq = run.nfreq;
}

int PulseSamples(uint8_t b, int freq) {
  if (b != 0) return static_cast<int>(b * 8 * static_cast<double>(freq) / kC64Clock);
  return static_cast<int>(freq * kZeroCycles / kC64Clock);
}

namespace {

// The samples of one pulse of `len` samples: the first half at the current level, the second,
// with the odd sample, at the other.
template <class Sink>
void Pulse(Sink& w, int len) {
  w.Pulse(len / 2);
  w.Pulse(len / 2 + len % 2);
}

}  // namespace

void PlayPulses(Run& run) {
  OutputStage& out = run.out;
  // The sample count of every byte value, worked out once rather than per pulse.
  int samples[256];
  for (int v = 0; v < 256; ++v) samples[v] = PulseSamples(static_cast<uint8_t>(v), out.freq);
  {
    // Every pulse starts at the current level and leaves it so: the samples of every byte
    // value's pulse, made once, are copied into the file's buffer whole.
    SampleRunWriter w(out);
    SamplePatterns pulses;
    const bool copy = out.voc && pulses.Build(out, w.amp, [&samples](SampleRecorder& rec, uint8_t v) {
      Pulse(rec, samples[v]);
    });
    for (size_t i = 0; i < run.npulses; ++i) {
      if (copy) i += w.CopyEach(pulses, run.pulses + i, run.npulses - i);
      if (i < run.npulses) Pulse(w, samples[run.pulses[i]]);
    }
  }
  PauseSB(out, out.amp, 1000);
}

bool SwitchTakesValue(const std::string& word) { return word.size() > 1 && word[1] == 'f'; }

bool PlaysThroughCard(const std::vector<std::string>& args) {
  // The command line read by the run's own rule; one it refuses plays nothing.
  try {
    Run run;
    ParseCommandLine(run, args);
    return run.out.voc == 0;
  } catch (const RunError&) {
    return false;
  }
}

int Main(const std::vector<std::string>& args) {
  if (AsksForVersion(args)) return PrintVersion("pulseout");
  // Sound data on standard output: the console text goes to standard error.
  ChooseConsole(args, SwitchTakesValue);
  // The card's sound file on standard output: the same.
  if (PlaysThroughCard(args)) ChooseConsoleForOutput(SoundFileNamed(std::getenv("RLMAUDIO")));
  ConsolePrintf("\nC64 TAP to VOC Converter & Play C64 TAP v0.03b\n");
  if (args.empty() || AsksForHelp(args)) {
    PrintUsage();
    return 0;
  }
  Run run;
  ParseCommandLine(run, args);
  // The output written: the conversion's, or the card's sound file when it plays.
  const std::string card_file = SoundFileNamed(std::getenv("RLMAUDIO"));
  RefuseUnusableNames(run.finp, run.out.voc ? run.fout : card_file);
  if (run.out.voc) RequireNamedOutput(run.finp, run.files == 1);
  OutputStage& out = run.out;
  if (!out.voc && !SB_Detect()) Error("SoundBlaster could not be detected!");
  LoadPulses(run);
  if (out.voc) {
    RefuseSameFile(run.finp, run.fout);
    GuardOutput(run.fout, run.files == 1, OutputKind::kSound, run.out.replace);
    ConsolePrintf(out.wav ? "\nCreating .WAV file using %d Hz frequency.\n"
                        : "\nCreating .VOC file using %d Hz frequency.\n",
                out.freq);
  } else {
    ConsolePrintf("\nStarting playback on SoundBlaster using %d Hz frequency.\n", out.freq);
  }
  ConsoleFlush();
  out.fout = run.fout;
  out.finp = run.finp;
  if (out.voc)
    InitVOC(out);
  else
    InitSB(out);
  out.amp = kLow;
  PlayPulses(run);
  if (out.voc)
    StopVOC(out);
  else
    FinishSB(out);
  return 0;
}

}  // namespace pulseout
