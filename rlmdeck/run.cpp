#include "rlmdeck/run.h"


#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>

#include "rlmdeck/handlers.h"
#include "rlmdeck/report.h"
#include "shared/files/in_file.h"
#include "shared/files/out_file.h"
#include "shared/formats/output_guard.h"
#include "shared/formats/rlm_image.h"
#include "shared/formats/wav_name.h"
#include "shared/run/command_line.h"
#include "shared/run/command_words.h"
#include "shared/run/console_out.h"
#include "shared/run/console_text.h"
#include "shared/run/error.h"
#include "shared/sb/audio_sink.h"
#include "shared/sb/sb.h"
#include "shared/sound/voc_writer.h"

namespace rlmdeck {

namespace {

constexpr int kHighestFreq = 1000000;

void PrintUsage() {
  Print("\nUsage: RLMDECK [switches] FILE.RLM [OUTPUT.VOC]\n\n");
  Print("       Switches:  /voc      Create a .VOC file instead of SB output\n");
  Print("                  /wav      Create a .WAV file instead of SB output\n");
  Print("                  /freq n   Set sampling frequency to n Hz (up to 1000000)\n");
  Print("                  /info     Show extensive Info on RLM file\n");
  Print("                  /one      Show One line of Info per block (condensed form)\n");
  Print("                  /x        eXpand the Groups in one line mode\n");
  Print("                  /b    n   Start replay/conversion  at block n\n");
  Print("                  /e    n   End replay/conversion after block n\n");
  Print("                  /p        Wait after each page of Info\n");
  Print("                  /128      Work in 128k mode\n");
  Print("                  /u        Upside down: invert the output signal\n");
  Print("                  /y        Yes: replace an existing output file\n");
  Print(kExitStatusLine);
}

}  // namespace

bool SwitchTakesValue(const std::string& word) {
  // Just the character after the switch mark counts, so "/f" and "/freq" are the same. The letters
  // tested here must match the cases that call value() in ParseCommandLine.
  const char which = word.size() > 1 ? word[1] : '\0';
  return which == 'f' || which == 'b' || which == 'e';
}

bool PlaysThroughCard(const std::vector<std::string>& args) {
  // The command line read by the run's own rule; one it refuses plays nothing.
  try {
    Deck d;
    ParseCommandLine(d, args);
    return d.info == kPlay && !d.voc;
  } catch (const RunError&) {
    return false;
  }
}

void ParseCommandLine(Deck& d, const std::vector<std::string>& args) {
  char format_switch = 0;  // the last of /voc and /wav, 0 for neither
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (IsSwitch(word)) {
      char which = word.size() > 1 ? word[1] : '\0';
      auto value = [&](ValueRange range) { return SwitchValue(args, i, range); };
      switch (which) {
        case 'v': d.voc = 1; d.wav = 0; d.freq = 30303; format_switch = 'v'; break;
        case 'w': d.voc = 1; d.wav = 1; d.freq = 44100; format_switch = 'w'; break;
        case 'u': d.upside_down = 1; break;
        case 'y': d.replace = 1; break;
        case 'f': d.nfreq = value({0, kHighestFreq}); break;  // 0 keeps the mode's default
        case 'i': d.info = kFullInfo; break;
        case 'o': d.info = kOneLine; break;
        case 'x': d.expand = 1; break;
        case 'b': d.starting = value(kAnyNumber); break;  // 1 and below: the first block
        case 'e': d.ending = value({0, INT32_MAX}); break;  // 0: up to the last block
        case 'p': d.pages = 1; break;
        case '1': d.mode128 = 1; break;
        default: invalidoption(word);
      }
    } else {
      TakeFileName(word, d.files, d.finp, d.fout);
    }
  }
  // An output the user named *.wav gets a WAV file unless a switch chose the mode.
  if (d.files == 2 && NamesWavFile(d.fout)) {
    if (format_switch == 'v')
      Warning("/voc writes a VOC file, although the output name " + d.fout + " ends in .wav!");
    else if (format_switch == 0 && !d.info) {
      d.voc = 1;
      d.wav = 1;
      d.freq = 44100;
    }
  }
  if (d.voc && d.info) Error("Both /voc AND /info (or /one) switches selected !");
  CheckFileNames(d.files, d.finp, d.fout, d.wav ? "WAV" : "VOC");
  if (d.nfreq != 0) d.freq = d.nfreq;
}

void LoadImage(Deck& d) {
  if (d.input.Open(d.finp) != kInputLoaded) Error("File not found");
  // The header is checked first, so that a large file of another kind costs one small read;
  // then the image is used where its pages lie when the file can be mapped, or else read.
  const ByteSpan head = d.input.Head(kRlmHeaderSize);
  int warnings = 0;
  AcceptRlmHeader(head.data, head.length, "File is not in Rilmar format!",
                  [&](const std::string& s) { Emit(d, s); }, &warnings);
  // A header warning is counted as two lines, as in DeckWarning, so that the first page stop
  // allows for it.
  d.line += 2 * warnings;
  if (d.input.Load() != kInputLoaded) Error("Not enough memory to load the file!");
  const ByteSpan file = d.input.bytes();
  const bool cut = d.input.regular() && static_cast<int64_t>(file.length) != d.input.size_hint();
  // The length test also keeps the subtraction for d.image_len below from wrapping.
  if (file.length < kRlmHeaderSize || cut) Error("Could not read file " + d.finp + " !");
  d.flen = static_cast<int64_t>(file.length);
  // The image is not copied: d.image points into the bytes held by d.input, and the offsets in
  // d.block count from the first byte after the header.
  d.image = file.data + kRlmHeaderSize;
  d.image_len = file.length - kRlmHeaderSize;

  BlockScan scan = ScanBlocks(d.image, d.image_len);
  d.block = std::move(scan.block);
  // Blocks are numbered in 32 bits; an image of that many one-byte blocks is refused.
  if (d.block.size() > static_cast<size_t>(INT32_MAX)) InputTooLong(d.finp, INT32_MAX, "blocks");
  d.numblocks = static_cast<int>(d.block.size());
  d.not_rec = scan.not_rec ? 1 : 0;
  Emit(d, Format("Number of Blocks: %d\n", d.numblocks));
  if (d.not_rec) DeckWarning(d, "Some blocks were *NOT* recognised!");
  if (scan.cut) {
    // The block left out makes every output of the run (sound or report) incomplete.
    DeckWarning(d, CutBlockWarning(d.block.size() + 1));
    MarkIncomplete();
  }

  // Block numbers on the command line start at 1, d.curr at 0, and d.numblocks serves as the
  // exclusive end. With 10 blocks, /b 5 /e 7 gives d.curr = 4 and d.numblocks = 7, so indexes 4 to
  // 6 are walked. A value of 0 or below leaves its end of the range open.
  d.curr = 0;
  if (d.starting > 1) {
    if (d.starting > d.numblocks) Error("Invalid Starting Block");
    d.curr = d.starting - 1;
  }
  if (d.ending > 0) {
    if (d.ending > d.numblocks || d.ending < d.starting) Error("Invalid Ending Block");
    d.numblocks = d.ending;
  }
}

namespace {

// Gives the current block to the handlers of its family in the catalogue. The blocks of data
// bytes and the C64 blocks are read by their handler; outside mode kFullInfo the common tail
// then prints their summary line and, when playing, emits their signal.
void HandBlockToItsFamily(Deck& d) {
  switch (BlockKindOf(static_cast<uint8_t>(d.id)).family) {
    case BlockFamily::kZxBytes:
      DataBlock(d);
      if (d.info != kFullInfo) GenerateDataBlock(d);
      break;
    case BlockFamily::kZxPulses: DataBlock(d); break;
    case BlockFamily::kC64:
      C64Block(d);
      if (d.info != kFullInfo) GenerateC64Block(d);
      break;
    case BlockFamily::kFlow: FlowBlock(d); break;
    case BlockFamily::kDescriptive: DescriptiveBlock(d); break;
    case BlockFamily::kUnknown: UnknownBlock(d); break;
  }
}

}  // namespace

void DispatchBlock(Deck& d) {
  const size_t at = d.block[static_cast<size_t>(d.curr)];
  // The fields of the block after this one are read next: fetch them while this one is handled.
  const size_t next = static_cast<size_t>(d.curr) + 1;
  if (next < d.block.size()) {
    __builtin_prefetch(d.image + d.block[next]);
    __builtin_prefetch(d.image + d.block[next] + 64);
  }
  d.id = d.image[at];
  d.data = d.image + at + 1;
  // The scan stepped from each block to the next by its body length, so every block but the
  // last found has it as the distance to the next one.
  d.body_len = next < d.block.size() ? d.block[next] - at - 1 : BlockBodyLength(d.image, d.image_len, at);
  HandBlockToItsFamily(d);
}

void PlayImage(Deck& d) {
  const bool sound = d.info == kPlay;
  if (sound && d.voc)
    Emit(d, Format(d.wav ? "\nCreating .WAV file using %d Hz frequency.\n\n"
                         : "\nCreating .VOC file using %d Hz frequency.\n\n",
                   d.freq));
  else if (sound)
    Emit(d, Format("\nStarting playback on SoundBlaster using %d Hz frequency.\n\n", d.freq));
  else
    Emit(d, "\n");

  // InitVOC and InitSB receive only d.out, so the settings have to be copied before either is
  // called.
  d.out.voc = d.voc;
  d.out.wav = d.wav;
  d.out.upside_down = d.upside_down;
  d.out.freq = d.freq;
  d.out.fout = d.fout;
  d.out.finp = d.finp;
  d.out.replace = d.replace != 0;
  if (sound && d.voc) {
    RefuseSameFile(d.finp, d.fout);
    GuardOutput(d.fout, d.files == 1, OutputKind::kSound, d.replace != 0);
    try {
      InitVOC(d.out);
    } catch (const std::bad_alloc&) {
      Error("Not enough memory to set up .VOC file buffer!");
    }
  } else if (sound) {
    InitSB(d.out);
  }
  d.out.amp = kLow;
  // The floating-point constant keeps the fraction: 44100 Hz gives 0.0126, where an integer
  // division would give 0.
  d.cycle = d.freq / 3500000.0;
  if (d.info == kOneLine) d.line++;

  // The index is stepped after the handler returns, so a handler that moves d.curr has to leave it
  // one before the block wanted next. The lower bound ends the walk at a negative index, which
  // DispatchBlock would turn into a huge size_t.
  while (d.curr >= 0 && d.curr < d.numblocks) {
    if (d.info == kPlay) {
      if (d.draw) {
        Piece p(d);
        p << "Block ";
        p.Dec(BlockNumber(d), 3) << ":";
        p.Show();
      }
    } else if (d.info == kOneLine) {
      if (d.draw) {
        OneLinePageCheck(d);
        Piece p(d);
        p.Dec(BlockNumber(d), 3) << "-";
        p.Hex(FileOffset(d), 5) << ":";
        p.Show();
      }
    }
    DispatchBlock(d);
    d.curr++;
  }

  d.console.Flush();
  if (sound) {
    // The closing pause takes the level the signal was left at, and has to come before StopVOC or
    // FinishSB ends the output.
    PauseSB(d.out, d.out.amp, 1000);
    if (d.voc)
      StopVOC(d.out);
    else
      FinishSB(d.out);
  }
}

int Main(const std::vector<std::string>& args) {
  if (AsksForVersion(args)) return PrintVersion("rlmdeck");
  Print("\nRilmar Utilities - Play RLM , RLM to VOC Converter and RLM Info v0.59b\n");
  if (args.empty() || AsksForHelp(args)) {
    PrintUsage();
    return 0;
  }
  Deck d;
  ParseCommandLine(d, args);
  // The output written: the conversion's, or the card's sound file when it plays; none for reports.
  const std::string card_file = SoundFileNamed(std::getenv("RLMAUDIO"));
  RefuseUnusableNames(d.finp, d.info != kPlay ? "" : d.voc ? d.fout : card_file);
  if (d.info == kPlay && d.voc) RequireNamedOutput(d.finp, d.files == 1);
  if (d.info == kPlay && !d.voc && !SB_Detect()) Error("SoundBlaster could not be detected!");
  LoadImage(d);
  PlayImage(d);
  return 0;
}

}  // namespace rlmdeck
