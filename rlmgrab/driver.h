// rlmgrab's top: loading, the conversion loop that runs the loader decoders one block after
// the other, the report line of every block and the delayed block writing (the command line:
// switches.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rlmgrab/grab_state.h"
#include "rlmgrab/loader_table.h"
#include "rlmgrab/switches.h"

namespace rlmgrab {

// The program: banner, usage, switches and file names, loading, Convert. `args` excludes the
// program name. Returns the exit status (1 when no block was found).
int Main(const std::vector<std::string>& args);

// Creates g.fout, runs the conversion over the loaded stream, writes the image and closes it.
// Returns the number of blocks decoded. g.raw must be loaded (and g.rate set for VOC input).
int32_t Convert(Grab& g);

// The start and the end every conversion shares: creates g.fout with the image header and
// announces it (and sets g.cycle for VOC input); closes the image, or, when no block was
// found (g.block 0), says so and leaves an older file of the name as it was.
void StartImage(Grab& g);
void FinishImage(Grab& g);

// Writes the waiting block according to g.previousblock.
void SaveBlock(Grab& g);

// Ends a block's report line with its pause: "Pa:" and the seconds.
void PrintPause(const Grab& g);

// Prints the report line of the block just decoded by loader `type`, without its line end;
// nothing for a loader whose blocks form a group.
void PrintBlockInfo(const Grab& g, int32_t type);

// Prints the line of the group of loader `l`'s blocks as a whole (its row's group line),
// without its line end.
void PrintGroupLine(const Grab& g, const Loader& l);

// Warns, once, that the block just written lost the bytes beyond the record's size (and marks
// the run incomplete); nothing when g.lst_cut is clear.
void WarnCut(Grab& g);

}  // namespace rlmgrab
