// Finds a walk of the blocks that can never end: a state of the walk that comes again, with no
// key answered by the user in between, repeats forever. Constant memory, a few compares a move.
#pragma once

#include <array>
#include <cstdint>

namespace rlmdeck {

// What decides the course of the walk from a move on, when the move is the first one after
// sound (or after the silent moves were forgotten): the target block index, the loop start and
// count, the call-sequence index, number of calls and calls finished, and the output level.
// Counters are taken at their settled values (see MoveWalk in flow_blocks.cpp).
using WalkState = std::array<int, 7>;

// Brent's cycle finder over the states of such moves: the state after each power of two of
// moves is kept, and every later one is compared with it. A state that comes again is found
// before the walk has gone round its cycle three times, or, after a long way into the cycle,
// within the length of that way and one more round.
struct CycleFinder {
  WalkState kept{};
  bool have_kept = false;
  uint64_t since_kept = 0;  // states compared with `kept`; 0 just after a state was kept
  uint64_t span = 1;        // states after which the current one is kept instead
  uint64_t user_waits = 0;  // the user's key waits (ReportState::user_waits) when `kept` was taken
};

// Takes the next state of the walk. Returns true when `state` equals one taken before and the
// user answered no key wait in between (`user_waits` is their running count): the walk would
// repeat forever. A wait the user answered starts the search afresh, since they may choose
// another course at it.
bool ComesAgain(CycleFinder& finder, const WalkState& state, uint64_t user_waits);

}  // namespace rlmdeck
