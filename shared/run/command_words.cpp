/*
 * Matches the whole argument list against fixed words and prints the version line.
 */
#include "shared/run/command_words.h"

#include <cstdio>

#include "shared/run/console_out.h"
#include "shared/run/suite_version.h"

bool AsksForHelp(const std::vector<std::string>& args) {
  // The size test comes first, so an empty list never reaches args[0].
  return args.size() == 1 && (args[0] == "-h" || args[0] == "--help");
}

bool AsksForVersion(const std::vector<std::string>& args) {
  return args.size() == 1 && args[0] == "--version";
}

int PrintVersion(const std::string& program) {
  ConsolePrintf("%s %s\n", program.c_str(), kSuiteVersion);
  ConsoleFlush();
  return 0;
}
