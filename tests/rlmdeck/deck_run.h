// Runs rlmdeck in-process on an image built in a test, collecting what it prints.
#pragma once

#include <string>
#include <vector>

#include "rlmdeck/deck.h"
#include "rlmdeck/run.h"
#include "shared/run/error.h"
#include "support/run_program.h"

namespace rlmdeck_test {

struct DeckRun {
  std::string output;  // everything printed after the banner, and "\n-- Error: ...\n" on an error
  rlmdeck::Deck deck;  // the state at the end of the run
};

// Writes `image` to a temporary file and runs the command line made of that file name and
// `args` (which may name an output file to keep; otherwise a conversion writes into the
// temporary folder, removed on return). For reports and conversion; playback needs a card.
// Keys are read from standard input, so leave the report's "/p" to whole-program tests.
inline DeckRun RunDeck(const std::string& image, std::vector<std::string> args) {
  TempDir dir;
  const std::string file = dir.File("t.rlm");
  WriteFileBytes(file, image);
  args.insert(args.begin(), file);
  DeckRun run;
  run.deck.capture = &run.output;
  try {
    rlmdeck::ParseCommandLine(run.deck, args);
    rlmdeck::LoadImage(run.deck);
    rlmdeck::PlayImage(run.deck);
  } catch (const RunError& e) {
    run.output += "\n-- Error: " + e.text + "\n";
  }
  run.deck.capture = nullptr;
  return run;
}

// The text rlmdeck prints before the first block of a report of a 1.13 image with `blocks`
// blocks and no warnings.
inline std::string ReportHead(int blocks) {
  return "\nRilmar file revision 1.13\nNumber of Blocks: " + std::to_string(blocks) + "\n\n";
}

}  // namespace rlmdeck_test
