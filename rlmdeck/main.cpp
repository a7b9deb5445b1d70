#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "rlmdeck/run.h"
#include "shared/error.h"
#include "shared/signals.h"

namespace {
// The buffer of standard output; it must outlive every write, so it lives as long as the program.
char stdout_buffer[1 << 20];
}  // namespace

int main(int argc, char** argv) {
  InstallSignalHandlers();
  // Reports run to many thousand lines: a large buffer when they do not go to a terminal.
  if (!isatty(fileno(stdout))) std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
  std::vector<std::string> args(argv + 1, argv + argc);
  return RunGuarded([&] { return rlmdeck::Main(args); });
}
