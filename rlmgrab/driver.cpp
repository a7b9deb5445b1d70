#include "rlmgrab/driver.h"

#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "rlmgrab/auto_scan.h"
#include "rlmgrab/rlm_writer.h"
#include "rlmgrab/robust_waves.h"
#include "rlmgrab/rom_loader.h"
#include "rlmgrab/turbo_loaders.h"
#include "rlmgrab/wave_histogram.h"
#include "rlmgrab/wave_stream.h"
#include "shared/block_checksum.h"
#include "shared/command_line.h"
#include "shared/command_words.h"
#include "shared/console_out.h"
#include "shared/error.h"
#include "shared/input_bytes.h"
#include "shared/console_text.h"
#include "shared/output_guard.h"
#include "shared/sound_file.h"
#include "shared/std_streams.h"

namespace rlmgrab {

namespace {

const char* const kUsage[] = {
    "\nUsage: RLMGRAB [Switches] FILE.VOC | FILE.TAP [OUTPUT.RLM]\n\n",
    "       Switches:  /tresh n  Set Treshold value to n [0-255] (VOC only)\n",
    "                  /chan  n  Use channel n of WAV/FLAC/AIFF input (0 = mix all)\n",
    "                  /u        Upside down: invert the input signal\n",
    "                  /pilot n  Set Minimal No. of ROM Pilot Waves to n (0-65535)\n",
    "                  /zero  n  Set 'Zero' of TAP files to n (1-65535, default 2550)\n",
    "                  /rom   n  First Read n ROM Saved blocks (default 4)\n",
    "                  /stt      Standard Turbo Tape\n",
    "                  /180      180 Loader\n",
    "                  /720      720 Degress Loader\n",
    "                  /ace      Ace of Aces Loader\n",
    "                  /auto     Search every loader over the whole tape\n",
    "                  /joe      Players Loader\n",
    "                  /nova     NovaLoad\n",
    "                  /ocean n  Ocean/Imagine Loader Type n (1-3) \n",
    "                  /mast     Mastertronic Loader\n",
    "                  /ket      Kettle Loader\n",
    "                  /rain     Rainbird Loader\n",
    "                  /zoi      Zoids Loader\n",
    "                  /y        Yes: replace an existing output file\n",
    "                  /robust   Robust front end for worn or noisy tapes (VOC only)\n",
    "                  /hist     Chart the wave lengths; writes no output file\n",
    kExitStatusLine,
};

bool Utf8Console() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

// The line of one block: short name, name field, length, pilot, trailer, sub-blocks, bit
// order and checksum mark ("" for none).
void PrintInfo(const Grab& g, int32_t loader, const std::string& name_field, int32_t len,
               int32_t pilot, bool has_trail, bool has_blocks, int32_t endian,
               const std::string& mark) {
  Print(Format("%s ", FindLoader(loader)->short_name));
  Print(name_field);
  Print(Format(" Len:%5d Plt:%5d ", len, pilot));
  Print(has_trail && g.trailing != 0 ? Format("Trl:%4d ", g.trailing) : "Trl:---- ");
  Print(has_blocks ? Format("Blk:%3d ", g.num_blocks) : "Blk:--- ");
  Print(endian == 1 ? "M " : endian == 0 ? "L " : "- ");
  Print(mark.empty() ? "   " : "C" + mark + " ");
  // Every block given a line is written: a bad checksum makes the image incomplete.
  if (mark == CheckMark(g, false)) MarkIncomplete();
}

}  // namespace

void WarnCut(Grab& g) {
  if (!g.lst_cut) return;
  MarkIncomplete();
  Warning(Format("Block %d needs more than %d data bytes; only the first %d were kept!",
                 static_cast<int>(g.block), static_cast<int>(kDataSize),
                 static_cast<int>(kDataSize)));
  g.lst_cut = 0;
}

void PrintCombinedLine(const Grab& g) {
  PrintInfo(g, kMastertronic, "Combined Block       ", g.mast_combined, 256, false, true, 2, "");
}

void PrintBlockInfo(const Grab& g, int32_t type) {
  const Loader* l = FindLoader(type);
  if (!l || !l->own_line) return;  // Mastertronic sub-blocks have no line of their own
  const BlockLine line = GetBlockLine(g, *l);
  PrintInfo(g, type, line.name_field, g.pos, g.pilot, line.has_trail, l->sub_blocks, l->endian,
            line.mark);
}

void PrintPause(const Grab& g) {
  const double s = g.pause / 3500000.0;
  Print(Format("Pa:%s%02.3f\n", s < 10.0 ? " " : "", s));
}

void SaveBlock(Grab& g) {
  if (const Loader* l = FindLoader(g.previousblock)) SaveLoaderBlock(g, *l);
}

int32_t Convert(Grab& g) {
  g.ofh.Create(g.fout);
  WriteImageHeader(g);
  if (!g.tap) g.cycle = g.rate / 3500000.0;
  Print("\nCreating 1.13 version .RLM file ... \n\n");
  g.GotData = 0;
  while (g.dataleft == 1) {
    g.nextblock = SelectLoader(g);
    if (g.nextblock == kNoLoader) break;
    if (g.joe > 1 && g.blocklen == 0 && g.blockend == 0) break;
    const Loader& loader = *FindLoader(g.nextblock);
    g.PilotOK = SearchPilot(g, loader);
    if (!g.PilotOK) continue;
    if (g.block > 0 && g.GotData == 1) {
      if (!(g.nextblock == kMastertronic && g.num_blocks > 0)) {
        PrintPause(g);
        WarnCut(g);
      }
      SaveBlock(g);
      WarnCut(g);
      g.GotData = 0;
    }
    g.lst_pilot = g.pilot;
    g.SyncOK = loader.sync ? loader.sync(g) : 1;
    if (!g.SyncOK) continue;
    g.DataOK = loader.decode(g);
    // A byte run that ended at a gap has consumed the gap's first wave: give it back, so
    // that it counts in the pause after the block (at the end of the input, count it now).
    if (g.DataOK && loader.byte_runs && g.overflow) {
      const int32_t end = g.cur;
      g.cur = g.last;
      if (!g.dataleft) {
        g.carry = GetWave(g);
        g.cur = end;
      }
    }
    if (g.DataOK) {
      PrintBlockInfo(g, g.nextblock);
      if (loader.counts_down) g.*loader.chosen -= 1;
      g.block++;
      g.GotData = 1;
      g.previousblock = g.nextblock;
      g.pause = g.carry;
      g.lst_cut = g.data_cut;
    } else {
      g.GotData = 0;
    }
    g.carry = 0;
  }
  if (g.block > 0 && g.GotData == 1) SaveBlock(g);
  if (g.nextblock == kMastertronic && g.num_blocks > 0) {
    g.pos = g.mast_combined;
    g.pilot = 256;
    PrintCombinedLine(g);
    SaveGroupEnd(g);
  }
  Print("\n");
  WarnCut(g);
  if (g.block == 0) {
    // The run ends with status 1: an older file of the name stays as it was.
    Print("-- Error: No blocks found... please consult the documentation!\n");
    g.ofh.CloseFailedRun();
  } else {
    g.ofh.Close();
  }
  return g.block;
}

namespace {
// "/rob..." is /robust; every other "/r..." but "/ra..." is /rom n.
bool IsRobustSwitch(const std::string& a) { return a.size() > 3 && a[2] == 'o' && a[3] == 'b'; }

// The fewest waves of a ROM pilot: up to what the image's 16-bit pilot field holds.
constexpr ValueRange kPilotRange{0, 65535};
// The units a pulse byte 0 stands for: at least one; 65535 units are over half a second, and
// keep the sum of a byte's eight waves far inside 32 bits.
constexpr ValueRange kZeroRange{1, 65535};
// The three Ocean/Imagine types.
constexpr ValueRange kOceanRange{1, 3};
}  // namespace

bool ParseCommandLine(Grab& g, const std::vector<std::string>& args) {
  if (args.empty() || AsksForHelp(args)) {
    for (const char* line : kUsage) Print(line);
    return false;
  }
  int files = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!IsSwitch(a)) {
      TakeFileName(a, files, g.finp, g.fout);
      continue;
    }
    const char second = a.size() > 1 ? a[1] : '\0';
    const char third = a.size() > 2 ? a[2] : '\0';
    switch (second) {
      case 't':
        g.Treshold = SwitchValue(args, i, kTresholdRange);
        g.treshold_set = true;
        break;
      case 'p':
        g.MIN_ROM_PILOT = SwitchValue(args, i, kPilotRange);
        break;
      case 'z':
        if (third == 'o') {
          g.zoi = 1;
          g.g180 = 1;
        } else {
          g.zero = SwitchValue(args, i, kZeroRange);
        }
        break;
      case 'r':
        if (third == 'a')
          g.rain = 1;
        else if (IsRobustSwitch(a))
          g.robust = true;
        else
          // A negative count never runs out (ROM blocks to the end of the input); it is kept
          // as -1, which counting down the decoded blocks cannot take past 32 bits.
          g.rom = std::max(SwitchValue(args, i, kAnyNumber), -1);
        break;
      case 's':
        g.stt = 1;
        break;
      case '1':
        g.g180 = 1;
        break;
      case '7':
        g.g720 = 1;
        break;
      case 'a':
        if (third == 'u')
          g.auto_scan = true;
        else
          g.ace = 1;
        break;
      case 'e':
        g.ere = 1;
        break;
      case 'j':
        g.joe = 1;
        g.rom = 6;
        break;
      case 'n':
        g.nova = 1;
        break;
      case 'o':
        g.ocn = SwitchValue(args, i, kOceanRange);
        break;
      case 'm':
        g.mast = 1;
        break;
      case 'k':
        g.ket = 1;
        break;
      case 'c':
        g.input.chan = SwitchValue(args, i, kChannelRange);
        break;
      case 'u':
        g.input.upside_down = true;
        break;
      case 'y':
        g.replace = true;
        break;
      case 'h':
        g.hist = true;
        break;
      default:
        invalidoption(a);
    }
  }
  CheckFileNames(files, g.finp, g.fout, "rlm");
  g.derived_out = files == 1;
  return true;
}

bool SwitchTakesValue(const std::string& a) {
  const char second = a.size() > 1 ? a[1] : '\0';
  const char third = a.size() > 2 ? a[2] : '\0';
  return second == 't' || second == 'p' || second == 'o' || second == 'c' ||
         (second == 'z' && third != 'o') || (second == 'r' && third != 'a' && !IsRobustSwitch(a));
}

int Main(const std::vector<std::string>& args) {
  if (AsksForVersion(args)) return PrintVersion("rlmgrab");
  // The image on standard output: the console text goes to standard error.
  ChooseConsole(args, SwitchTakesValue);
  Print("\nVOC or C64 TAP to RLM Converter v0.07b\n");
  Grab g;
  if (!ParseCommandLine(g, args)) return 0;
  RefuseClosedStandardStreams(g.finp, g.hist ? "" : g.fout);
  RequireNamedOutput(g.finp, g.derived_out);
  RefuseLinkLoop(g.hist ? "" : g.fout);
  g.utf8_marks = Utf8Console();
  // A WAV, FLAC or AIFF sampling is known by its content, whatever its name.
  g.tap = IsSoundFile(g.finp) ? 0 : GetFileType(g.finp);
  CheckLoadResult(LoadFile(g, g.finp));
  if (!g.tap && g.rate <= 0) Error("Input file has no sampling rate, its waves cannot be measured!");
  const bool sampled = !g.tap;
  if (g.robust && sampled) UseRobustWaves(g);
  if (g.hist) {
    PrintWaveHistogram(g);
    return 0;
  }
  RefuseSameFile(g.finp, g.fout);
  GuardOutput(g.fout, g.derived_out, OutputKind::kRlm, g.replace);
  const int32_t blocks = g.auto_scan ? ConvertAuto(g) : Convert(g);
  // Signal the conversion never reached, or signal where the loaders tried found nothing:
  // the loaders it did not try may read it.
  if (!g.auto_scan && blocks > 0 && g.dataleft == 1 && SignalLeft(g))
    std::fprintf(stderr, "Hint: signal after the last block was left undecoded; try /auto.\n");
  if (!g.auto_scan && blocks == 0 && SignalAnywhere(g))
    std::fprintf(stderr, "Hint: no block was found; /auto tries every loader.\n");
  if (sampled && !g.robust && (blocks == 0 || RunIncomplete()))
    std::fprintf(stderr, "Hint: a worn or noisy sampling may read better with /robust.\n");
  return blocks > 0 ? 0 : 1;
}

}  // namespace rlmgrab
