// rlmgrab's whole-tape loader search ("/auto"), its first half: every loader family decodes
// every block it finds in the stream, the families at once on the machine's threads.
#pragma once

#include <cstdint>
#include <vector>

#include "rlmgrab/grab_state.h"

namespace rlmgrab {

// One decoded block and the state its line and its writer read.
struct Found {
  int32_t type = -1;           // its LoaderType
  int32_t start = 0, end = 0;  // stream positions: lead-in start, end of what it consumed
  int32_t core_end = 0;        // end of what it claims: its trailer up to the first silence
  int32_t setting = 0;         // its loader's switch setting when the scan began
  int32_t unit = 0;            // blocks of one chain share a unit
  bool follows = false;        // decoded only because the unit's previous block came before it
  int32_t quality = 0;         // 2 checksum good, 1 no checksum, 0 checksum bad
  bool cut_short = false;      // its last byte run ended at a gap, whose wave read as its last byte
  BlockRecord rec;             // data cut to rec.pos bytes
  LoaderStates states;         // as the block left them (its line and its writer read them)
};

// What the family scans found: the blocks of every family in loader-table order (Ocean's three
// types in turn), each family's in tape order, and the number of units they form (unit ids
// 0 to units - 1, numbered in that order).
struct FamilyBlocks {
  std::vector<Found> found;
  int32_t units = 0;
};

// Which families a scan runs: every one, or only those whose switch g sets (an Ocean switch
// picks its one type).
enum class Families : uint8_t { kEvery, kChosen };

// Scans the stream of g (loaded, g.cycle set for VOC) once per loader family of `which`, the
// families in parallel, each with a run state of its own that reads g's input. Afterwards g's
// run state (switches, record, loader states, stream position) is the one the last family's
// scan ended in (as it was when no family was scanned). Every scan starts from an empty
// record, whatever another family decoded. g's input must stay loaded.
FamilyBlocks ScanFamilies(Grab& g, Families which = Families::kEvery);

// Clears every loader's state and selection in g; the record keeps its storage.
void ResetRun(Grab& g);

// The record of g with its data cut to g.pos bytes (the rest of g's buffer is not copied).
BlockRecord RecordOf(Grab& g);

}  // namespace rlmgrab
