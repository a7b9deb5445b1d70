/*
 * Passes the arguments after the program name to rlmgrab::Main inside RunGuarded, whose result
 * becomes the exit status.
 */
#include <string>
#include <vector>

#include "rlmgrab/driver.h"
#include "shared/run/error.h"
#include "shared/run/signals.h"
#include "shared/run/std_streams.h"

int main(int argc, char** argv) {
  PrepareStandardStreams();
  InstallSignalHandlers();
  std::vector<std::string> args(argv + 1, argv + argc);
  return RunGuarded([&] { return rlmgrab::Main(args); });
}
