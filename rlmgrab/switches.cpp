#include "rlmgrab/switches.h"

#include <climits>

#include "rlmgrab/loader_table.h"
#include "shared/run/command_words.h"
#include "shared/run/console_text.h"
#include "shared/run/error.h"

namespace rlmgrab {

namespace {

// Where a switch that selects no loader has its usage line: before the loaders' lines, right
// after the line of the loader of a given type, or after all of them.
inline constexpr int32_t kBeforeLoaders = -1;
inline constexpr int32_t kAfterLoaders = INT32_MAX;

// A switch that selects no loader, and what it sets.
struct Setting {
  SwitchSpec option;
  void (*set)(GrabSettings& s, int32_t value) = nullptr;  // value: 0 for a switch without one
  int32_t usage_after = kBeforeLoaders;
};

// The fewest waves of a ROM pilot: up to what the image's 16-bit pilot field holds.
constexpr ValueRange kPilotRange{0, 65535};
// The units a pulse byte 0 stands for: at least one; 65535 units are over half a second, and
// keep the sum of a byte's eight waves far inside 32 bits.
constexpr ValueRange kZeroRange{1, 65535};

// In the order of the usage text.
const Setting kSettings[] = {
    {.option = {.word = "tresh", .usage = "/tresh n  Set Treshold value to n [0-255] (VOC only)",
                .value = &kTresholdRange},
     .set = [](GrabSettings& s, int32_t v) {
       s.Treshold = v;
       s.treshold_set = true;
     }},
    {.option = {.word = "chan", .usage = "/chan  n  Use channel n of WAV/FLAC/AIFF input (0 = mix all)",
                .value = &kChannelRange},
     .set = [](GrabSettings& s, int32_t v) { s.input.chan = v; }},
    {.option = {.word = "u", .usage = "/u        Upside down: invert the input signal"},
     .set = [](GrabSettings& s, int32_t) { s.input.upside_down = true; }},
    {.option = {.word = "pilot", .usage = "/pilot n  Set Minimal No. of ROM Pilot Waves to n (0-65535)",
                .value = &kPilotRange},
     .set = [](GrabSettings& s, int32_t v) { s.MIN_ROM_PILOT = v; }},
    {.option = {.word = "zero", .usage = "/zero  n  Set 'Zero' of TAP files to n (1-65535, default 2550)",
                .value = &kZeroRange},
     .set = [](GrabSettings& s, int32_t v) { s.zero = v; }},
    {.option = {.word = "auto", .key = 2, .usage = "/auto     Search every loader over the whole tape"},
     .set = [](GrabSettings& s, int32_t) { s.auto_scan = true; },
     .usage_after = kAce},
    {.option = {.word = "y", .usage = "/y        Yes: replace an existing output file"},
     .set = [](GrabSettings& s, int32_t) { s.replace = true; },
     .usage_after = kAfterLoaders},
    {.option = {.word = "robust", .key = 3,
                .usage = "/robust   Robust front end for worn or noisy tapes (VOC only)"},
     .set = [](GrabSettings& s, int32_t) { s.robust = true; },
     .usage_after = kAfterLoaders},
    {.option = {.word = "hist", .usage = "/hist     Chart the wave lengths; writes no output file"},
     .set = [](GrabSettings& s, int32_t) { s.hist = true; },
     .usage_after = kAfterLoaders},
};

// The switch a command-line word names: a loader's row or a setting (both null: none).
struct Named {
  const Loader* loader = nullptr;
  const Setting* setting = nullptr;
};

// The switch of `n`; null when the word named none.
const SwitchSpec* OptionOf(const Named& n) {
  if (n.loader) return &n.loader->option;
  return n.setting ? &n.setting->option : nullptr;
}

// True when the characters of `word` after its "/" begin with the key of `s`.
bool Names(const SwitchSpec& s, const std::string& word) {
  return static_cast<int32_t>(word.size()) > s.key && word.compare(1, s.key, s.word, s.key) == 0;
}

// The switch `word` names: of the switches whose key it begins with, the one with the longest.
Named FindSwitch(const std::string& word) {
  Named found;
  int32_t key = 0;
  for (const Setting& s : kSettings) {
    if (Names(s.option, word) && s.option.key > key) {
      found = {nullptr, &s};
      key = s.option.key;
    }
  }
  for (int32_t i = 0; i < kLoaderCount; ++i) {
    const Loader& l = Loaders()[i];
    if (Names(l.option, word) && l.option.key > key) {
      found = {&l, nullptr};
      key = l.option.key;
    }
  }
  return found;
}

// Appends the usage line of `s`, if it has one, to the switches' part of the usage text: the
// first line headed "Switches:", the others indented below it.
void AddLine(std::string& text, const SwitchSpec& s) {
  if (!s.usage) return;
  text += text.empty() ? "       Switches:  " : "                  ";
  text += s.usage;
  text += '\n';
}

// Appends the lines of the settings placed at `where`.
void AddSettingLines(std::string& text, int32_t where) {
  for (const Setting& s : kSettings)
    if (s.usage_after == where) AddLine(text, s.option);
}

}  // namespace

std::string UsageText() {
  std::string lines;
  AddSettingLines(lines, kBeforeLoaders);
  for (int32_t type = 0; type < kLoaderTypes; ++type) {
    AddLine(lines, FindLoader(type)->option);
    AddSettingLines(lines, type);
  }
  AddSettingLines(lines, kAfterLoaders);
  return "\nUsage: RLMGRAB [Switches] FILE.VOC | FILE.TAP [OUTPUT.RLM]\n\n" + lines + kExitStatusLine;
}

bool SwitchTakesValue(const std::string& word) {
  const SwitchSpec* option = OptionOf(FindSwitch(word));
  return option && option->value;
}

bool ParseCommandLine(Grab& g, const std::vector<std::string>& args) {
  if (args.empty() || AsksForHelp(args)) {
    Print(UsageText());
    return false;
  }
  int files = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!IsSwitch(a)) {
      TakeFileName(a, files, g.finp, g.fout);
      continue;
    }
    const Named named = FindSwitch(a);
    const SwitchSpec* option = OptionOf(named);
    if (!option) invalidoption(a);
    const int32_t value = option->value ? SwitchValue(args, i, *option->value) : 0;
    if (named.loader) {
      Choose(g, *named.loader, value);
    } else {
      named.setting->set(g, value);
    }
  }
  CheckFileNames(files, g.finp, g.fout, "rlm");
  g.derived_out = files == 1;
  return true;
}

}  // namespace rlmgrab
