#include "shared/console.h"

#include <poll.h>
#include <unistd.h>

// Pipe form: one byte per key. A key seen by KeyWaiting is held back for ReadKey, so that the
// end of the input can be told apart from a waiting key.
namespace {
bool at_end = false;
int pending = -1;

bool FetchPending(int timeout_ms) {
  if (pending >= 0) return true;
  if (at_end) return false;
  pollfd p{0, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  unsigned char c;
  ssize_t n = read(0, &c, 1);
  if (n != 1) {
    at_end = true;
    return false;
  }
  pending = c;
  return true;
}
}  // namespace

bool KeyWaiting() { return FetchPending(0); }

int ReadKey() {
  if (!FetchPending(-1)) return 13;
  int c = pending;
  pending = -1;
  return c;
}
