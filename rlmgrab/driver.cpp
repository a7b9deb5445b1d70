#include "rlmgrab/driver.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

#include "rlmgrab/auto_scan.h"
#include "rlmgrab/rlm_writer.h"
#include "rlmgrab/robust_waves.h"
#include "rlmgrab/turbo_loaders.h"
#include "rlmgrab/wave_histogram.h"
#include "rlmgrab/wave_stream.h"
#include "shared/files/out_file.h"
#include "shared/formats/output_guard.h"
#include "shared/formats/sound_file.h"
#include "shared/run/command_words.h"
#include "shared/run/console_out.h"
#include "shared/run/console_text.h"
#include "shared/run/error.h"

namespace rlmgrab {

namespace {

// True when the console's character set is UTF-8: the checksum marks are then printed as its
// characters.
bool Utf8Console() {
  // A program starts in the "C" locale; without this call nl_langinfo would not reflect the user's
  // character set.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

// The line of one block: the loader's short name, then the fields of `line`.
void PrintInfo(const Grab& g, const char* short_name, const BlockLine& line) {
  Print(Format("%s ", short_name));
  Print(line.name_field);
  Print(Format(" Len:%5d Plt:%5d ", line.len, line.pilot));
  Print(line.has_trail && line.trailing != 0 ? Format("Trl:%4d ", line.trailing) : "Trl:---- ");
  Print(line.has_blocks ? Format("Blk:%3d ", line.blocks) : "Blk:--- ");
  Print(line.endian == 1 ? "M " : line.endian == 0 ? "L " : "- ");
  Print(line.mark.empty() ? "   " : "C" + line.mark + " ");
  // Every block given a line is written: a bad checksum makes the image incomplete.
  if (line.mark == CheckMark(g, false)) MarkIncomplete();
}

// Writes the block waiting since an earlier pass, now that the lead-in of the next block was
// found: its pause ends its line, unless the next block goes on with its group.
void WriteWaiting(Grab& g, const Loader& next) {
  if (g.block == 0 || g.GotData != 1) return;
  if (!(next.group && g.num_blocks > 0)) {
    PrintPause(g);
    WarnCut(g);
  }
  SaveBlock(g);
  WarnCut(g);
  g.GotData = 0;
}

// A byte run that ended at a gap has consumed the gap's first wave: give it back, so that it
// counts in the pause after the block (at the end of the input, count it now).
void GiveBackGapWave(Grab& g) {
  const int32_t end = g.cur;
  g.cur = g.last;
  if (!g.dataleft) {
    g.carry = GetWave(g);
    g.cur = end;
  }
}

// Takes the block loader `l` has just decoded: its line, its count, and it waits to be written.
void TakeBlock(Grab& g, const Loader& l) {
  PrintBlockInfo(g, l.type);
  if (l.counts_down) g.chosen[l.type] -= 1;
  g.block++;
  g.GotData = 1;
  g.previousblock = l.type;
  g.pause = g.carry;
  g.lst_cut = g.data_cut;
}

// One pass of the conversion with loader `l`: its lead-in, the waiting block written, the sync
// and the block decoded. A group's start is written when its first block has been decoded.
void Pass(Grab& g, const Loader& l) {
  g.PilotOK = SearchPilot(g, l);
  if (!g.PilotOK) return;
  WriteWaiting(g, l);
  g.lst_pilot = g.pilot;
  g.SyncOK = l.sync ? l.sync(g) : 1;
  if (!g.SyncOK) return;
  const bool group_first = l.group && g.num_blocks == 0;
  g.DataOK = l.decode(g);
  if (g.DataOK && group_first) SaveGroupStart(g, l.group);
  if (g.DataOK && l.byte_runs && g.overflow) GiveBackGapWave(g);
  if (g.DataOK) {
    TakeBlock(g, l);
  } else {
    g.GotData = 0;
  }
  g.carry = 0;
}

// A group of the last loader still open at the end: its line and its end.
void CloseGroup(Grab& g) {
  const Loader* l = FindLoader(g.nextblock);
  if (!l || !l->group || g.num_blocks <= 0) return;
  PrintGroupLine(g, *l);
  SaveGroupEnd(g);
}

// Loads g.finp, a sampling or a TAP file; a sampling must have a rate.
void LoadInput(Grab& g) {
  // A WAV, FLAC or AIFF sampling is known by its content, whatever its name.
  g.tap = IsSoundFile(g.finp) ? 0 : GetFileType(g.finp);
  CheckLoadResult(LoadFile(g, g.finp));
  if (!g.tap && g.rate <= 0) Error("Input file has no sampling rate, its waves cannot be measured!");
}

// What another run might read better, after a conversion that found `blocks` blocks.
void PrintHints(Grab& g, int32_t blocks, bool sampled) {
  // Signal the conversion never reached, or signal where the loaders tried found nothing:
  // the loaders it did not try may read it.
  if (!g.auto_scan && blocks > 0 && g.dataleft == 1 && SignalLeft(g))
    ConsoleHint("Hint: signal after the last block was left undecoded; try /auto.\n");
  if (!g.auto_scan && blocks == 0 && SignalAnywhere(g))
    ConsoleHint("Hint: no block was found; /auto tries every loader.\n");
  if (sampled && !g.robust && (blocks == 0 || RunIncomplete()))
    ConsoleHint("Hint: a worn or noisy sampling may read better with /robust.\n");
}

}  // namespace

void WarnCut(Grab& g) {
  // The flag is cleared at the end, so this can be called at several points and still warn once
  // per cut block.
  if (!g.lst_cut) return;
  MarkIncomplete();
  Warning(Format("Block %d needs more than %d data bytes; only the first %d were kept!",
                 static_cast<int>(g.block), static_cast<int>(kDataSize),
                 static_cast<int>(kDataSize)));
  g.lst_cut = 0;
}

void PrintGroupLine(const Grab& g, const Loader& l) { PrintInfo(g, l.short_name, l.group_line(g)); }

void PrintBlockInfo(const Grab& g, int32_t type) {
  const Loader* l = FindLoader(type);
  if (!l || l->group) return;  // a group's blocks have one line together
  PrintInfo(g, l->short_name, GetBlockLine(g, *l));
}

void PrintPause(const Grab& g) {
  // At 3500000 T-states a second, a pause of 7000000 prints as "Pa: 2.000"; the extra space lines
  // it up with pauses of ten seconds and more.
  const double s = g.pause / 3500000.0;
  Print(Format("Pa:%s%02.3f\n", s < 10.0 ? " " : "", s));
}

void SaveBlock(Grab& g) {
  // During the loop nextblock already names the loader about to run, so the waiting data has to be
  // matched with previousblock.
  if (const Loader* l = FindLoader(g.previousblock)) SaveLoaderBlock(g, *l);
}

void StartImage(Grab& g) {
  g.ofh.Create(g.fout);
  WriteImageHeader(g);
  if (!g.tap) g.cycle = g.rate / 3500000.0;
  Print("\nCreating 1.13 version .RLM file ... \n\n");
}

void FinishImage(Grab& g) {
  if (g.block == 0) {
    // The run ends with status 1: an older file of the name stays as it was.
    Print("-- Error: No blocks found... please consult the documentation!\n");
    g.ofh.CloseFailedRun();
  } else {
    g.ofh.Close();
  }
}

int32_t Convert(Grab& g) {
  StartImage(g);
  g.GotData = 0;
  while (g.dataleft == 1) {
    g.nextblock = SelectLoader(g);
    if (g.nextblock == kNoLoader) break;
    const Loader& loader = *FindLoader(g.nextblock);
    if (loader.chain_over && loader.chain_over(g)) break;
    Pass(g, loader);
  }
  if (g.block > 0 && g.GotData == 1) SaveBlock(g);
  CloseGroup(g);
  Print("\n");
  WarnCut(g);
  FinishImage(g);
  return g.block;
}

int Main(const std::vector<std::string>& args) {
  if (AsksForVersion(args)) return PrintVersion("rlmgrab");
  // The image on standard output: the console text goes to standard error.
  ChooseConsole(args, SwitchTakesValue);
  Print("\nVOC or C64 TAP to RLM Converter v0.07b\n");
  Grab g;
  if (!ParseCommandLine(g, args)) return 0;
  RefuseUnusableNames(g.finp, g.hist ? "" : g.fout);
  RequireNamedOutput(g.finp, g.derived_out);
  g.utf8_marks = Utf8Console();
  LoadInput(g);
  const bool sampled = !g.tap;
  if (g.robust && sampled) UseRobustWaves(g);
  if (g.hist) {
    PrintWaveHistogram(g);
    return 0;
  }
  RefuseSameFile(g.finp, g.fout);
  GuardOutput(g.fout, g.derived_out, OutputKind::kRlm, g.replace);
  const int32_t blocks = g.auto_scan ? ConvertAuto(g) : Convert(g);
  PrintHints(g, blocks, sampled);
  return blocks > 0 ? 0 : 1;
}

}  // namespace rlmgrab
