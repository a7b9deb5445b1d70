// The state of the flow-control blocks of an image while the walk follows them: the current
// loop, the current call sequence and the selections of the current select block.
#pragma once

#include <array>
#include <cstdint>
#include <set>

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
  std::set<std::array<int, 7>> quiet_moves;
  uint64_t quiet_mark = 0;  // samples emitted when quiet_moves was last cleared
};

}  // namespace rlmdeck
