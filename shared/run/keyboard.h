// The keyboard of the suite's players: "is a key waiting?" and "read one key".
// Keys come from standard input: raw and unechoed on a terminal, one byte per key from a pipe.
#pragma once

// True when a key can be read without waiting. At the end of standard input: false.
bool KeyWaiting();

// True once standard input has ended and every key it gave was read: from then on every key
// read is 13 (Enter), whoever runs the program, so a wait for a key no longer lets them choose.
bool KeyInputEnded();

// Reads one key, waiting for it. Extended terminal keys arrive as 0 followed by a PC scan code
// on the next call; a lone ESC is 27. At the end of standard input returns 13 (Enter).
int ReadKey();

// For tests that replace standard input: forgets queued keys and a seen end of input, puts a
// terminal back as it was, and looks at standard input afresh at the next key query.
void ResetKeyboard();
