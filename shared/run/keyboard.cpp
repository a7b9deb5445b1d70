#include "shared/run/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <string>

#include "shared/run/signals.h"

// Keys come in a queue of codes. From a pipe every byte is one key. On a terminal the input is
// switched to raw, unechoed bytes at the first key query and restored however the program ends;
// the escape sequences of the extended keys become 0 followed by the PC scan code of the key.
namespace {

bool at_end = false;
std::deque<int> keys;

bool terminal = false;
bool terminal_checked = false;
termios saved{};

void RestoreTerminal() { tcsetattr(0, TCSANOW, &saved); }

void SetUpInput() {
  if (terminal_checked) return;
  terminal_checked = true;
  if (!isatty(0) || tcgetattr(0, &saved) != 0) return;
  terminal = true;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));  // Ctrl-C still interrupts
  raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IXON));  // Enter reads as 13
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  std::atexit(RestoreTerminal);
  RestoreTerminalOnSignal(&saved);
  tcsetattr(0, TCSANOW, &raw);
}

// One byte from standard input within `timeout_ms` (-1: no limit); -1 when none came, and at
// the end of the input (which is remembered).
int ReadByte(int timeout_ms) {
  if (at_end) return -1;
  pollfd p{0, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return -1;
  unsigned char c;
  if (read(0, &c, 1) != 1) {
    at_end = true;
    return -1;
  }
  return c;
}

// PC scan codes of the keys behind "ESC [ n ~" sequences.
int TildeKey(int n) {
  switch (n) {
    case 1: case 7: return 71;  // Home
    case 2: return 82;          // Insert
    case 3: return 83;          // Delete
    case 4: case 8: return 79;  // End
    case 5: return 73;          // Page Up
    case 6: return 81;          // Page Down
    case 11: return 59;  case 12: return 60;  case 13: return 61;  case 14: return 62;
    case 15: return 63;  case 17: return 64;  case 18: return 65;  case 19: return 66;
    case 20: return 67;  case 21: return 68;  case 23: return 133; case 24: return 134;
    default: return -1;
  }
}

// PC scan codes of the keys behind "ESC [ x" and "ESC O x" sequences.
int LetterKey(int c) {
  switch (c) {
    case 'A': return 72;  // Up
    case 'B': return 80;  // Down
    case 'C': return 77;  // Right
    case 'D': return 75;  // Left
    case 'H': return 71;  // Home
    case 'F': return 79;  // End
    case 'P': return 59;  // F1 to F4
    case 'Q': return 60;
    case 'R': return 61;
    case 'S': return 62;
    default: return -1;
  }
}

// The bytes of an escape sequence follow the ESC at once; a lone ESC has nothing after it.
constexpr int kSequenceGapMs = 30;

void QueueExtendedKey(int scan) {
  if (scan < 0) return;  // sequences of keys without a PC code are dropped
  keys.push_back(0);
  keys.push_back(scan);
}

void ReadEscape() {
  int c = ReadByte(kSequenceGapMs);
  if (c < 0) {
    keys.push_back(27);
    return;
  }
  if (c == 'O') {
    QueueExtendedKey(LetterKey(ReadByte(kSequenceGapMs)));
    return;
  }
  if (c != '[') {  // ESC followed by an ordinary key: both count
    keys.push_back(27);
    keys.push_back(c);
    return;
  }
  c = ReadByte(kSequenceGapMs);
  if (c == '[') {  // the Linux console's F1 to F5: ESC [ [ A..E
    c = ReadByte(kSequenceGapMs);
    QueueExtendedKey(c >= 'A' && c <= 'E' ? 59 + (c - 'A') : -1);
    return;
  }
  // Parameters (digits and ';', for modifiers) up to the final byte; the first number names the key.
  int first = -1;
  bool in_first = true;
  while (c >= 0 && ((c >= '0' && c <= '9') || c == ';')) {
    if (c == ';') {
      in_first = false;
    } else if (in_first) {
      first = (first < 0 ? 0 : first * 10) + (c - '0');
    }
    c = ReadByte(kSequenceGapMs);
  }
  QueueExtendedKey(c == '~' ? TildeKey(first) : LetterKey(c));
}

// Moves what has arrived into the key queue; waits up to `timeout_ms` for the first byte.
void Fetch(int timeout_ms) {
  SetUpInput();
  int c = ReadByte(timeout_ms);
  if (c < 0) return;
  if (terminal && c == 27)
    ReadEscape();
  else
    keys.push_back(c);
}

}  // namespace

bool KeyWaiting() {
  // Sequences without a PC code leave nothing behind: look again while bytes arrive.
  while (keys.empty() && !at_end) {
    SetUpInput();
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    Fetch(0);
  }
  return !keys.empty();
}

bool KeyInputEnded() { return at_end && keys.empty(); }

int ReadKey() {
  while (keys.empty()) {
    if (at_end) return 13;
    Fetch(-1);
  }
  int c = keys.front();
  keys.pop_front();
  return c;
}

void ResetKeyboard() {
  if (terminal) RestoreTerminal();
  ForgetTerminal();
  terminal = false;
  terminal_checked = false;
  at_end = false;
  keys.clear();
}
