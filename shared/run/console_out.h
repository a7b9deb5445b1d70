// The programs' console text: every line a run prints goes out here, through one buffered
// stream, to standard output, or to standard error once standard output carries the run's data
// (or was closed). A console that cannot be written stops being written; the run learns why.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Appends `text` to the console, as data (never as a format). After a failed console write this
// and every other console call write nothing (ConsoleWriteError says why).
void ConsoleWrite(std::string_view text);
// printf-style text to the console. Never pass a text from a file as `fmt`.
void ConsolePrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Hands what the console holds to the system (before a wait, at the end of a run).
void ConsoleFlush();
// Writes `text` after what the console holds, straight to the system without a further copy:
// for large pieces of text already gathered. A failed write is noted as for ConsoleWrite.
void ConsoleWriteThrough(std::string_view text);

// Writes `text` to standard error at once, whatever stream the console uses: a hint beside the
// run's text. A hint that cannot be written is lost without notice (the run's status stays).
void ConsoleHint(std::string_view text);

// The errno of the first console write that failed (EPIPE, ENOSPC, EIO...), also a write to
// standard output by other means that the stream shows; 0 while every write went through.
int ConsoleWriteError();
// Forgets a failed console write (and the stream's error), for a run that starts afresh.
void ForgetConsoleWriteError();
// True when the console goes to standard error (SendConsoleToStandardError took effect).
bool ConsoleIsStandardError();

// Gives the console a buffer of `size` bytes at `buffer` (which must outlive every write) when
// it does not go to a terminal; call before anything is printed.
void ConsoleUseBuffer(char* buffer, size_t size);

// Keeps standard output for the run's data and sends every console text to standard error
// from now on (also text printed by other means to standard output). Call before anything is
// printed; a second call does nothing.
void SendConsoleToStandardError();
// The descriptor the output "-" writes to: standard output as the program got it.
int StandardOutputForData();

// True when the output name `name` is standard output as the program got it: "-", a name of its
// descriptor ("/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "/proc/<pid>/fd/1"), or, once
// the console has left standard output for it (ChooseConsoleForOutput), any name of the same
// pipe, socket or regular file (device and inode). A device counts only by the descriptor
// names: /dev/null or a terminal named apart from standard output is a file. A name that
// reaches standard output's file while the console still writes there (an output name made up
// from the input's) is a file too: written beside and renamed, it never holds console text.
bool NamesStandardOutput(const std::string& name);

// The output word of a command line: the second word that is neither a switch nor the value
// of a switch that takes one (`takes_value` says which switch words do). Empty when none.
std::string OutputWord(const std::vector<std::string>& args, bool (*takes_value)(const std::string&));

// Sends the console to standard error (SendConsoleToStandardError) when the output `name`
// ("" for none) is standard output: by a name NamesStandardOutput takes, or as another name of
// its pipe, socket or regular file. Call before anything is printed.
void ChooseConsoleForOutput(const std::string& name);
// ChooseConsoleForOutput for the command line's output word. Call before anything is printed.
void ChooseConsole(const std::vector<std::string>& args, bool (*takes_value)(const std::string&));
