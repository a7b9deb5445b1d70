// rlmgrab's command line: the switches, the ones that select a loader kept in its row of the
// loader table and the others here, the usage text made from both, and reading a command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rlmgrab/grab_state.h"
#include "shared/run/command_line.h"

namespace rlmgrab {

// A switch: "/" and a word whose first `key` characters name it (what follows them may be
// anything). Of the switches a word begins with, the one with the longest key is meant.
struct SwitchSpec {
  const char* word = nullptr;
  int32_t key = 1;
  const char* usage = nullptr;        // its usage line after the indent; null: not listed
  const ValueRange* value = nullptr;  // the numbers the next word may give it; null: no value
};

// The banner-less usage text: the switches' lines (the loaders' in the order of their types,
// the others around them where their rows place them), then the exit status line.
std::string UsageText();

// True for a switch word that takes the next word as its value (as ParseCommandLine reads it).
bool SwitchTakesValue(const std::string& word);

// Reads the switches and file names of `args` into `g` (errors end the run). False when there
// were no arguments at all (the usage text has been printed).
bool ParseCommandLine(Grab& g, const std::vector<std::string>& args);

}  // namespace rlmgrab
