/*
 * Sets up streams and signal handling before the guarded run, whose result becomes the exit
 * status.
 */
#include "pulsein/pulsein.h"
#include "shared/error.h"
#include "shared/signals.h"
#include "shared/std_streams.h"

int main(int argc, char** argv) {
  PrepareStandardStreams();
  InstallSignalHandlers();
  std::vector<std::string> args(argv + 1, argv + argc);
  return RunGuarded([&] { return pulsein::Main(args); });
}
