#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rlmdeck/run.h"
#include "shared/files/input_bytes.h"
#include "shared/run/console_out.h"
#include "shared/run/error.h"
#include "shared/run/signals.h"
#include "shared/run/std_streams.h"
#include "shared/sb/audio_sink.h"

namespace {
// The buffer of standard output; it must outlive every write, so it lives as long as the program.
char stdout_buffer[1 << 20];
}  // namespace

int main(int argc, char** argv) {
  PrepareStandardStreams();
  InstallSignalHandlers();
  std::vector<std::string> args(argv + 1, argv + argc);
  // Sound data on standard output, from the conversion or the card's sound file: the console
  // text goes to standard error.
  ChooseConsole(args, rlmdeck::SwitchTakesValue);
  if (rlmdeck::PlaysThroughCard(args))
    ChooseConsoleForOutput(SoundFileNamed(std::getenv("RLMAUDIO")));
  // Reports run to many thousand lines: a large buffer when they do not go to a terminal.
  ConsoleUseBuffer(stdout_buffer, sizeof stdout_buffer);
  return RunGuarded([&] { return rlmdeck::Main(args); });
}
