// The state of the flow-control blocks of an image while the walk follows them: the current
// loop, the current call sequence and the selections of the current select block.
#pragma once

#include <array>
#include <cstdint>
#include <set>

#include "rlmdeck/endless_walk.h"

namespace rlmdeck {

// One loop and one call sequence at a time: a new start replaces the old state, nothing resets
// it at a loop end or a last return.
struct FlowState {
  int16_t jump = 0;       // the relative block offset just read
  int loop_start = 0;     // index of the loop-start block of the current loop
  int loop_count = 0;     // passes of the current loop still to play
  int call_pos = 0;       // index of the call-sequence block of the current call sequence
  int call_num = 0;       // calls of the current call sequence
  int call_cur = 0;       // calls finished so far
  int num_sel = 0;        // selections of the current select block
  int jumparray[256] = {};  // relative offsets of those selections

  // The moves of the walk since the last sample was emitted, each with the state that decides
  // where the walk goes from there (target, loop and call state, level). The walk is then
  // deterministic, so a move met again with the same state would repeat forever in silence.
  std::set<WalkState> quiet_moves;
  uint64_t quiet_mark = 0;  // samples emitted when quiet_moves was last cleared

  // Once they are forgotten (after sound, or when too many), the walk goes on from the state
  // of its next move alone, so a state that comes again at such a move repeats forever, with
  // sound in every round: the finder looks for one.
  CycleFinder endless;
  // Of the moves back (to the block they were made from or an earlier one) since the finder
  // last kept a state, the one that reaches furthest back (from furthest on, of equal ones):
  // every cycle of the walk holds a move back, and this one spans the cycle the finder finds.
  int back_from = -1;            // index of the block that moved the walk; -1: none yet
  int back_to = 0;               // index of the block it moved to
  const char* back_how = "";     // how it moved there, as in "Block 3 jumps back to block 2"
};

}  // namespace rlmdeck
