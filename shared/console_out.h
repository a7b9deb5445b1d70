// The programs' console text: every line a run prints goes out here, through one buffered
// stream, to standard output, or to standard error once standard output carries the run's data.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Appends `text` to the console, as data (never as a format).
void ConsoleWrite(std::string_view text);
// printf-style text to the console. Never pass a text from a file as `fmt`.
void ConsolePrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Hands what the console holds to the system (before a wait, at the end of a run).
void ConsoleFlush();
// Writes `text` after what the console holds, straight to the system without a further copy:
// for large pieces of text already gathered. A console that cannot be written is no error.
void ConsoleWriteThrough(std::string_view text);

// Gives the console a buffer of `size` bytes at `buffer` (which must outlive every write) when
// it does not go to a terminal; call before anything is printed.
void ConsoleUseBuffer(char* buffer, size_t size);

// Keeps standard output for the run's data and sends every console text to standard error
// from now on (also text printed by other means to standard output). Call before anything is
// printed; a second call does nothing.
void SendConsoleToStandardError();
// The descriptor the output "-" writes to: standard output as the program got it.
int StandardOutputForData();

// True when the output name `name` is standard output: "-" or "/dev/stdout".
bool NamesStandardOutput(const std::string& name);

// The output word of a command line: the second word that is neither a switch nor the value
// of a switch that takes one (`takes_value` says which switch words do). Empty when none.
std::string OutputWord(const std::vector<std::string>& args, bool (*takes_value)(const std::string&));

// Sends the console to standard error (SendConsoleToStandardError) when the command line's
// output word names standard output. Call before anything is printed.
void ChooseConsole(const std::vector<std::string>& args, bool (*takes_value)(const std::string&));
