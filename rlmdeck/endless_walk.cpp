#include "rlmdeck/endless_walk.h"

namespace rlmdeck {

bool ComesAgain(CycleFinder& finder, const WalkState& state, uint64_t user_waits) {
  if (finder.have_kept && finder.user_waits == user_waits) {
    if (state == finder.kept) return true;
    if (++finder.since_kept < finder.span) return false;
    finder.span *= 2;
  } else {
    finder.span = 1;
  }
  finder.kept = state;
  finder.have_kept = true;
  finder.since_kept = 0;
  finder.user_waits = user_waits;
  return false;
}

}  // namespace rlmdeck
