// rlmgrab's top: the command line, loading, the conversion loop that runs the loader decoders
// one block after the other, the report line of every block and the delayed block writing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rlmgrab/grab_state.h"
#include "rlmgrab/loader_table.h"

namespace rlmgrab {

// The program: banner, usage, switches and file names, loading, Convert. `args` excludes the
// program name. Returns the exit status (1 when no block was found).
int Main(const std::vector<std::string>& args);

// True for a switch word that takes the next word as its value (as ParseCommandLine reads it).
bool SwitchTakesValue(const std::string& word);

// Reads the switches and file names of `args` into `g` (errors end the run). False when there
// were no arguments at all (the usage text has been printed).
bool ParseCommandLine(Grab& g, const std::vector<std::string>& args);

// Creates g.fout, runs the conversion over the loaded stream, writes the image and closes it.
// Returns the number of blocks decoded. g.raw must be loaded (and g.rate set for VOC input).
int32_t Convert(Grab& g);

// Writes the waiting block according to g.previousblock.
void SaveBlock(Grab& g);

// Ends a block's report line with its pause: "Pa:" and the seconds.
void PrintPause(const Grab& g);

// Prints the report line of the block just decoded by loader `type`, without its line end.
void PrintBlockInfo(const Grab& g, int32_t type);

// Prints the line of a Mastertronic chain as a whole ("Combined Block", g.mast_combined bytes),
// without its line end.
void PrintCombinedLine(const Grab& g);

// Warns, once, that the block just written lost the bytes beyond the record's size (and marks
// the run incomplete); nothing when g.lst_cut is clear.
void WarnCut(Grab& g);

}  // namespace rlmgrab
