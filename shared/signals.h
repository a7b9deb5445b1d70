// Fatal signals of every program: SIGINT, SIGTERM and SIGHUP remove the visible temporary
// output files still open and put the terminal back, then end the process by that signal.
#pragma once

#include <termios.h>

// Installs the handlers of SIGINT, SIGTERM and SIGHUP and ignores SIGXFSZ, so that a file size
// limit becomes a failed write that the writer reports. Each program's main calls it first;
// calling it again does nothing.
void InstallSignalHandlers();

// Notes the terminal settings `saved` to put back on a fatal signal (also on SIGQUIT, which is
// then handled too). `saved` must stay alive until ForgetTerminal or the end of the process.
void RestoreTerminalOnSignal(const termios* saved);
// Stops putting a terminal back on a fatal signal.
void ForgetTerminal();

// Notes a temporary file that a fatal signal must remove. Returns the slot to pass to
// ForgetTempFile, or -1 when no slot is free or the name is too long (the file is then not
// removed on a signal). The name is copied.
int RememberTempFile(const char* path);
// Forgets the file of `slot` (from RememberTempFile; -1 is ignored).
void ForgetTempFile(int slot);
