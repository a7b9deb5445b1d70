// Fatal errors and warnings of every program in the suite.
// Error() ends the run by throwing RunError; only a program's main catches it (RunGuarded).
#pragma once

#include <functional>
#include <string>

// The text of a fatal error, without the "-- Error: " prefix.
struct RunError {
  std::string text;
};

// Ends the run with the message `errstr`. Never returns: throws RunError, which unwinds
// (releasing buffers and files through their owners) up to RunGuarded.
[[noreturn]] void Error(const std::string& errstr);

// Ends the run with "Invalid Option <word> !".
[[noreturn]] void invalidoption(const std::string& s);

// Ends the run with the message of a file loader's result: 1 "Input file not found!",
// 2 "Not enough memory to load input file!", 3 (or any other non-zero) "Input file corrupt or in
// a wrong format!". Returns when `result` is 0 (loaded).
void CheckLoadResult(int result);

// Ends the run with "<name> is too long: more than <limit> <unit>", for an input holding more
// samples or pulses than the program counts (its positions are kept in 32 bits).
[[noreturn]] void InputTooLong(const std::string& name, long long limit, const std::string& unit);

// Prints "\n-- Warning: <text>\n" on the console; the run goes on.
void Warning(const std::string& text);

// Notes that the run, although it goes on to its end and writes its output, knows that output
// to be incomplete (a bad checksum, a damaged or truncated input, a block left out). RunGuarded
// then returns 2 instead of 0. Prints nothing: the caller reports the reason as before.
void MarkIncomplete();
// True once MarkIncomplete was called in the current RunGuarded body.
bool RunIncomplete();

// Runs a program body. Returns what `body` returns, or 2 when it returns 0 after MarkIncomplete;
// on RunError prints "\n-- Error: %s\n" on the console and returns 1. The console is flushed
// before the status is decided: when any console text could not be written, a run that would
// end with 0 ends with 2, and one line on standard error says so ("<program>: the console text
// could not be written (<reason>); it is incomplete") unless the console is standard error.
int RunGuarded(const std::function<int()>& body);
