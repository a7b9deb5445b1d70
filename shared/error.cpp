/*
 * Carries fatal errors as a RunError exception up to RunGuarded, which prints the text and returns
 * 1. MarkIncomplete sets a process-wide flag that RunGuarded clears before the body and reads
 * after it, so a mark made before the call is lost.
 */
#include "shared/error.h"

#include "shared/console_out.h"

namespace {
bool g_incomplete = false;
}  // namespace

void MarkIncomplete() { g_incomplete = true; }

bool RunIncomplete() { return g_incomplete; }

void Error(const std::string& errstr) { throw RunError{errstr}; }

void invalidoption(const std::string& s) { Error("Invalid Option " + s + " !"); }

void CheckLoadResult(int result) {
  switch (result) {
    case 0:
      return;
    case 1:
      // Error throws, so control cannot fall into the next case.
      Error("Input file not found!");
    case 2:
      Error("Not enough memory to load input file!");
    default:
      Error("Input file corrupt or in a wrong format!");
  }
}

void InputTooLong(const std::string& name, long long limit, const std::string& unit) {
  Error(name + " is too long: more than " + std::to_string(limit) + " " + unit);
}

void Warning(const std::string& text) {
  ConsoleWrite("\n-- Warning: ");
  ConsoleWrite(text);
  ConsoleWrite("\n");
}

int RunGuarded(const std::function<int()>& body) {
  g_incomplete = false;
  try {
    int rc = body();
    ConsoleFlush();
    // Only a zero status is replaced; a body that returns 3 keeps 3 even when marked.
    return rc == 0 && g_incomplete ? 2 : rc;
  } catch (const RunError& e) {
    ConsoleWrite("\n-- Error: ");
    ConsoleWrite(e.text);
    ConsoleWrite("\n");
    ConsoleFlush();
    return 1;
  }
}
