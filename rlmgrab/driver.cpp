#include "rlmgrab/driver.h"

#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "rlmgrab/chained_loaders.h"
#include "rlmgrab/rlm_writer.h"
#include "rlmgrab/robust_waves.h"
#include "rlmgrab/rom_loader.h"
#include "rlmgrab/turbo_loaders.h"
#include "rlmgrab/wave_histogram.h"
#include "rlmgrab/wave_stream.h"
#include "shared/command_words.h"
#include "shared/error.h"
#include "shared/helpers.h"
#include "shared/output_guard.h"
#include "shared/sound_file.h"

namespace rlmgrab {

namespace {

const char* const kUsage[] = {
    "\nUsage: RLMGRAB [Switches] FILE.VOC | FILE.TAP [OUTPUT.RLM]\n\n",
    "       Switches:  /tresh n  Set Treshold value to n [0-255] (VOC only)\n",
    "                  /chan  n  Use channel n of WAV/FLAC/AIFF input (0 = mix all)\n",
    "                  /u        Upside down: invert the input signal\n",
    "                  /pilot n  Set Minimal Number of ROM Pilot Waves to n\n",
    "                  /zero  n  Set 'Zero' of TAP files to n (default 2550)\n",
    "                  /rom   n  First Read n ROM Saved blocks (default 4)\n",
    "                  /stt      Standard Turbo Tape\n",
    "                  /180      180 Loader\n",
    "                  /720      720 Degress Loader\n",
    "                  /ace      Ace of Aces Loader\n",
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
};

const char* const kShortName[] = {"ROM  ", "Turbo", "180  ", "720  ", "Ace  ", "Erbus", "Plyrs",
                                  "Nova ", "Ocean", "Mastr", "Kettl", "Rainb", "Zoids"};

const char kDashes[] = "---------------------";

bool Utf8Console() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

// The line of one block: short name, name field, length, pilot, trailer, sub-blocks, bit
// order and checksum mark ("" for none).
void PrintInfo(const Grab& g, int32_t loader, const std::string& name_field, bool has_trail,
               bool has_blocks, int32_t endian, const std::string& mark) {
  Print(Format("%s ", kShortName[loader]));
  Print(name_field);
  Print(Format(" Len:%5d Plt:%5d ", g.pos, g.pilot));
  Print(has_trail && g.trailing != 0 ? Format("Trl:%4d ", g.trailing) : "Trl:---- ");
  Print(has_blocks ? Format("Blk:%3d ", g.num_blocks) : "Blk:--- ");
  Print(endian == 1 ? "M " : endian == 0 ? "L " : "- ");
  Print(mark.empty() ? "   " : "C" + mark + " ");
  // Every block given a line is written: a bad checksum makes the image incomplete.
  if (mark == CheckMark(g, false)) MarkIncomplete();
}

// The pilot search of `type`; sets g.pilot.
int SearchPilot(Grab& g, int32_t type) {
  switch (type) {
    case kRom:
      return GetContinousPilot(g, kRomShort, kRomLong, g.MIN_ROM_PILOT);
    case kStt:
    case kZoids:
      return GetTurboTapePilot(g, 0x02, 0x09, kSttBit0, kSttBit1, 1, 0, 5);
    case k180:
      return GetTurboTapePilot(g, 0x40, 0x5A, kFastBit0, kFastBit1, 1, 0, 5);
    case k720:
      return GetTurboTapePilot(g, 0x20, 0xFF, kFastBit0, kFastBit1, 1, 0, 5);
    case kAce:
      return GetTurboTapePilot(g, 0x80, 0xFF, kFastBit0, kFastBit1, 1, 0, 5);
    case kErebus:
      return GetTurboTapePilot(g, 0xAA, 0x50, kFastBit0, kFastBit1, 1, 0, 5);
    case kKettle:
      return GetTurboTapePilot(g, 0x63, 0x64, kKettleBit0, kKettleBit1, 1, 0, 5);
    case kRainbird:
      return GetTurboTapePilot(g, 0x63, 0x64, kRainBit0, kRainBit1, 1, 0, 5);
    case kPlayers:
      if (g.joe > 1) return HeaderFollows(g, 4, kJoeBit0, kJoeBit1, 0, 0);
      return GetTurboTapePilot(g, 0xA0, 0x0A, kJoeBit0, kJoeBit1, 0, 0, 5);
    case kNova:
    case kOcean: {
      const int ok = GetContinousPilot(g, kNovaBit0, kNovaBit1, type == kNova ? 1000 : 3000);
      if (ok) g.pilot /= 8;
      return ok;
    }
    case kMastertronic:
      if (!g.mast_leadin)
        return HeaderFollows(g, g.mast_header + 5, kMastBit0, kMastBit1, g.mast_endian,
                             g.mast_bits);
      return GetTurboTapePilot(g, 0x00, 0x16, kMastPilotBit0, kMastPilotBit1, g.mast_endian,
                               g.mast_bits, 1);
    default:
      return 0;
  }
}

int Decode(Grab& g, int32_t type) {
  switch (type) {
    case kRom:
      return GetROMData(g);
    case kStt:
      return GetStandardTurboTapeData(g);
    case k180:
      return Get180Data(g);
    case k720:
      return Get720Data(g);
    case kAce:
      return GetAceData(g);
    case kErebus:
      return GetErebusData(g);
    case kPlayers:
      return GetJoeData(g);
    case kNova:
      return GetNovaLoadData(g);
    case kOcean:
      return GetOceanData(g);
    case kMastertronic:
      return GetMastertronicData(g);
    case kKettle:
      return GetKettleData(g, kKettleBit0, kKettleBit1);
    case kRainbird:
      return GetKettleData(g, kRainBit0, kRainBit1);
    case kZoids:
      return GetZoidsData(g);
    default:
      return 0;
  }
}

// The warning for a block that lost bytes beyond the record's size.
void WarnCut(Grab& g) {
  if (!g.lst_cut) return;
  MarkIncomplete();
  Warning(Format("Block %d needs more than %d data bytes; only the first %d were kept!",
                 static_cast<int>(g.block), static_cast<int>(kDataSize),
                 static_cast<int>(kDataSize)));
  g.lst_cut = 0;
}

}  // namespace

std::string GetName(const Grab& g, int32_t start, int32_t size) {
  std::string name(16, ' ');
  for (int32_t n = 0; n < 16; ++n) {
    if (n >= size || start + n >= kDataSize) continue;
    const uint8_t c = g.data[start + n];
    if (c >= 0x20 && c <= 0x7D) name[n] = static_cast<char>(c);
  }
  return name;
}

void PrintBlockInfo(const Grab& g, int32_t type) {
  switch (type) {
    case kRom: {
      std::string field = kDashes;
      if (IsRomFirstCopy(g))
        field = g.pos == 202 ? "Head:" + GetName(g, 14, 16) : "Data Block           ";
      PrintInfo(g, type, field, !IsRomFirstCopy(g), false, 0, CheckMark(g, g.bytechecksum != 0));
      break;
    }
    case kStt:
      if (g.turboid != 0)
        PrintInfo(g, type, "Head:" + GetName(g, 15, 16), false, false, 1, "");
      else
        PrintInfo(g, type, kDashes, false, false, 1, GetCheckSum(g, 10));
      break;
    case k180:
      PrintInfo(g, type, kDashes, false, false, 1, GetCheckSum(g, 5));
      break;
    case k720:
      PrintInfo(g, type, "Data:" + GetName(g, 1, 16), false, false, 1, "");
      break;
    case kAce:
      PrintInfo(g, type, "Data:" + GetName(g, 5, 10), false, false, 1, GetCheckSum(g, 21));
      break;
    case kErebus:
      PrintInfo(g, type, kDashes, false, false, 1, GetCheckSum(g, 9));
      break;
    case kPlayers:
      PrintInfo(g, type, kDashes, false, false, 0, GetJoeCheckSum(g));
      break;
    case kNova: {
      std::string field = "Data:" + GetName(g, 3, g.data[2]);
      if (g.data[2] == 0x55) field = "Loader and Main Block";
      if (g.data[2] == 0) field = kDashes;
      PrintInfo(g, type, field, true, true, 0, CheckMark(g, g.novacheck));
      break;
    }
    case kOcean:
      PrintInfo(g, type, kDashes, true, true, 0, "");
      break;
    case kKettle:
    case kRainbird:
      PrintInfo(g, type, kDashes, false, false, 1, GetCheckSum(g, 167));
      break;
    case kZoids:
      PrintInfo(g, type, kDashes, false, false, 1, "");
      break;
    default:  // Mastertronic sub-blocks have no line of their own
      break;
  }
}

void PrintPause(const Grab& g) {
  const double s = g.pause / 3500000.0;
  Print(Format("Pa:%s%02.3f\n", s < 10.0 ? " " : "", s));
}

int32_t SelectLoader(const Grab& g) {
  if (g.rom != 0) return kRom;
  if (g.zoi != 0) return kZoids;
  if (g.rain) return kRainbird;
  if (g.ket) return kKettle;
  if (g.stt) return kStt;
  if (g.g180) return k180;
  if (g.g720) return k720;
  if (g.ace) return kAce;
  if (g.ere) return kErebus;
  if (g.joe != 0) return kPlayers;
  if (g.nova) return kNova;
  if (g.ocn != 0) return kOcean;
  if (g.mast) return kMastertronic;
  return kNoLoader;
}

void SaveBlock(Grab& g) {
  switch (g.previousblock) {
    case kRom:
      SaveROMData(g);
      break;
    case kStt:
    case kZoids:
      SaveTurboTapeData(g, 0x02, kSttBit0, kSttBit1, 1, 0, 0, 0);
      break;
    case k180:
      SaveTurboTapeData(g, 0x40, kFastBit0, kFastBit1, 1, 0, 0, 0);
      break;
    case k720:
      SaveTurboTapeData(g, 0x20, kFastBit0, kFastBit1, 1, 0, 0, 0);
      break;
    case kAce:
      SaveTurboTapeData(g, 0x80, kFastBit0, kFastBit1, 1, 0, 0, 0);
      break;
    case kErebus:
      SaveTurboTapeData(g, 0xAA, kFastBit0, kFastBit1, 1, 0, 0, 0);
      break;
    case kPlayers:
      SaveTurboTapeData(g, 0xA0, kJoeBit0, kJoeBit1, 0, 0, 0, 0);
      break;
    case kNova:
    case kOcean:
      SaveTurboTapeData(g, 0x00, kNovaBit0, kNovaBit1, 0, g.trailing, 0x00, 0);
      break;
    case kMastertronic:
      SaveTurboTapeData(g, 0x00, kMastBit0, kMastBit1, g.old_mast_endian, 0, 0,
                        static_cast<uint8_t>(g.old_mast_bits | 8));
      break;
    case kKettle:
      SaveTurboTapeData(g, 0x63, kKettleBit0, kKettleBit1, 1, 0, 0, 0);
      break;
    case kRainbird:
      SaveTurboTapeData(g, 0x63, kRainBit0, kRainBit1, 1, 0, 0, 0);
      break;
    default:
      break;
  }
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
    g.PilotOK = SearchPilot(g, g.nextblock);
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
    g.SyncOK = g.nextblock == kRom ? GetROMSync(g) : 1;
    if (!g.SyncOK) continue;
    g.DataOK = Decode(g, g.nextblock);
    // A byte run that ended at a gap has consumed the gap's first wave: give it back, so
    // that it counts in the pause after the block (at the end of the input, count it now).
    if (g.DataOK && g.nextblock != kRom && g.overflow) {
      const int32_t end = g.cur;
      g.cur = g.last;
      if (!g.dataleft) {
        g.carry = GetWave(g);
        g.cur = end;
      }
    }
    if (g.DataOK) {
      PrintBlockInfo(g, g.nextblock);
      if (g.nextblock == kRom) g.rom--;
      if (g.nextblock == kZoids) g.zoi--;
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
    PrintInfo(g, kMastertronic, "Combined Block       ", false, true, 2, "");
    SaveGroupEnd(g);
  }
  Print("\n");
  WarnCut(g);
  if (g.block == 0) Print("-- Error: No blocks found... please consult the documentation!\n");
  g.ofh.Close();
  return g.block;
}

bool ParseCommandLine(Grab& g, const std::vector<std::string>& args) {
  if (args.empty() || AsksForHelp(args)) {
    for (const char* line : kUsage) Print(line);
    return false;
  }
  int files = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!IsSwitch(a)) {
      if (files == 0) {
        g.finp = a;
      } else if (files == 1) {
        g.fout = a;
      } else {
        Error("Too Many files on command line!");
      }
      ++files;
      continue;
    }
    const char second = a.size() > 1 ? a[1] : '\0';
    const char third = a.size() > 2 ? a[2] : '\0';
    switch (second) {
      case 't':
        g.Treshold = SwitchValue(args, i);
        g.treshold_set = true;
        break;
      case 'p':
        g.MIN_ROM_PILOT = SwitchValue(args, i);
        break;
      case 'z':
        if (third == 'o') {
          g.zoi = 1;
          g.g180 = 1;
        } else {
          g.zero = SwitchValue(args, i);
        }
        break;
      case 'r':
        if (third == 'a')
          g.rain = 1;
        else if (third == 'o' && a.size() > 3 && a[3] == 'b')
          g.robust = true;
        else
          g.rom = SwitchValue(args, i);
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
        g.ocn = SwitchValue(args, i);
        break;
      case 'm':
        g.mast = 1;
        break;
      case 'k':
        g.ket = 1;
        break;
      case 'c':
        g.input.chan = SwitchValue(args, i);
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
  if (files == 0) Error("No Files specified !");
  g.derived_out = files == 1;
  if (files == 1) {
    g.fout = g.finp;
    ChangeFileExtension(g.fout, "rlm");
  }
  return true;
}

int Main(const std::vector<std::string>& args) {
  if (AsksForVersion(args)) return PrintVersion("rlmgrab");
  Print("\nVOC or C64 TAP to RLM Converter v0.07b\n");
  Grab g;
  if (!ParseCommandLine(g, args)) return 0;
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
  const int32_t blocks = Convert(g);
  if (sampled && !g.robust && (blocks == 0 || RunIncomplete()))
    std::fprintf(stderr, "Hint: a worn or noisy sampling may read better with /robust.\n");
  return blocks > 0 ? 0 : 1;
}

}  // namespace rlmgrab
