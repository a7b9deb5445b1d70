#include "shared/run/error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shared/run/console_out.h"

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

namespace {

// The status of a run whose body returned `rc`, once its console text is flushed: a console
// that could not be written makes a complete run incomplete and is said on standard error
// (unless the console is standard error itself: then nothing can say it).
int FinalStatus(int rc) {
  ConsoleFlush();
  const int failure = ConsoleWriteError();
  if (failure == 0) return rc == 0 && g_incomplete ? 2 : rc;
  if (!ConsoleIsStandardError())
    std::fprintf(stderr, "%s: the console text could not be written (%s); it is incomplete\n",
                 program_invocation_short_name, std::strerror(failure));
  return rc == 0 ? 2 : rc;
}

}  // namespace

int RunGuarded(const std::function<int()>& body) {
  g_incomplete = false;
  ForgetConsoleWriteError();
  int rc = 1;
  try {
    rc = body();
  } catch (const RunError& e) {
    ConsoleWrite("\n-- Error: ");
    ConsoleWrite(e.text);
    ConsoleWrite("\n");
    rc = 1;
  }
  return FinalStatus(rc);
}
