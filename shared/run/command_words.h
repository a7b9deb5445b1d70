// The few command-line words that ask a program about itself instead of naming a file:
// -h, --help and --version, recognised only when that word is the whole command line.
#pragma once

#include <string>
#include <vector>

// True when the command line is exactly "-h" or "--help": the program prints its banner and
// usage text, as with no arguments, and ends with status 0.
bool AsksForHelp(const std::vector<std::string>& args);

// True when the command line is exactly "--version".
bool AsksForVersion(const std::vector<std::string>& args);

// Prints "<program> <version>\n" on standard output with the suite's version and returns 0,
// the program's exit status.
int PrintVersion(const std::string& program);

// The last line of every program's usage text: what its exit statuses promise.
inline constexpr char kExitStatusLine[] =
    "\nExit status: 0 complete, 1 error (no file changed), 2 written but incomplete\n";
