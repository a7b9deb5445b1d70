// The run of the tape player, converter and inspector: command line, loading and checking the
// image, the block scan and range, the output set-up, the block walk and the end of the run.
#pragma once

#include <string>
#include <vector>

#include "rlmdeck/deck.h"

namespace rlmdeck {

// The whole program: `args` are the command-line words after the program name. Returns the exit
// status (0); fatal conditions end it through Error (RunError).
int Main(const std::vector<std::string>& args);

// True for a switch word that takes the next word as its value ("/freq", "/b", "/e").
bool SwitchTakesValue(const std::string& word);

// True when the command line `args` plays the image through the card: none of /voc, /wav,
// /info and /one, and no output name that asks for a WAV file: ParseCommandLine's answer, asked
// before the run prints anything (the console is chosen first); false for a refused line.
bool PlaysThroughCard(const std::vector<std::string>& args);

// Reads the command-line words into `d` (switches, file names) and applies the checks that need
// no file: invalid option, a switch value that is no number or out of its range, too many
// files, /voc with a report mode, no file, an empty file name.
// Sets d.fout from d.finp when no output name was given, and d.freq from "/freq".
void ParseCommandLine(Deck& d, const std::vector<std::string>& args);

// Opens and loads d.finp, accepts its header, scans its blocks and chooses the range, printing
// the revision line, the block count and the warnings.
void LoadImage(Deck& d);

// Prints the mode line, sets up the output, walks the blocks from d.curr to d.numblocks and
// finishes the output.
void PlayImage(Deck& d);

// Hands the current block (d.curr) to its handler, with d.id, d.data and d.body_len set.
void DispatchBlock(Deck& d);

}  // namespace rlmdeck
