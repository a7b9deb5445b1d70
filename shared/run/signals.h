// Fatal signals of every program: SIGINT, SIGTERM and SIGHUP remove the visible temporary
// output files still open and put the terminal back, then end the process by that signal.
// Once an output is being put in place, they are held instead, so the run's status stays true.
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

// From now on a fatal signal (SIGINT, SIGTERM, SIGHUP, and SIGQUIT where handled) only is
// noted, in whatever thread it arrives; the process goes on. Called just before an output is
// put in place: once it is, the held signals wait for the end of the process and are dropped
// there, so a finished run is not reported as interrupted.
void HoldFatalSignals();
// Ends the holding (after a put-in-place that failed, or before a new output is made): a
// signal noted meanwhile now takes its course, as if it had just arrived.
void ReleaseFatalSignals();
