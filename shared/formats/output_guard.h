// Keeps a run from replacing a file the user did not ask to lose: an output name made up from
// the input's that already exists, or a named file whose content is not what the program writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What a program writes to an output file.
enum class OutputKind {
  kSound,  // a VOC file or an 8-bit mono PCM WAV file (the players and the card's file sink)
  kTap,    // a C64 TAP file
  kRlm,    // an RLM tape image
};

// True when the `len` bytes at `head` (the start of a file) show the content `kind` stands
// for: the VOC signature or a WAV whose format is 8-bit mono PCM, the TAP signature, the RLM
// signature. Anything else, also a shorter start, is false.
bool HoldsOutputKind(const uint8_t* head, size_t len, OutputKind kind);

// Ends the run, before anything is written, when `out` is a loop of symbolic links (whatever
// `replace`: RefuseLinkLoop, out_file.h), or when it may not be replaced without `replace`
// (the "/y" switch): when `derived` (the name was made from the input's) and a file of that
// name exists, of whatever kind (a symbolic link too, even one that leads nowhere); or when it
// is a non-empty regular file whose content is not of `kind`. Empty files and files that are
// not regular (pipes, devices) always pass. Standard output ("-" or another of its names,
// NamesStandardOutput) is no file and always passes. A name found free is noted (NoteOutputIfFree): a file that appears later, while
// the input is read or the output written, is never replaced.
void GuardOutput(const std::string& out, bool derived, OutputKind kind, bool replace);

// The checks of the names that need nothing read, for every program right after its command
// line: RefuseClosedStandardStreams (std_streams.h: "-" naming a closed stream), then
// RefuseLinkLoop (out_file.h) of `output`. An empty `output` is no output (a run that writes
// none); a program whose output checks come only after its input is loaded still refuses a
// name it can never use before it reads anything.
void RefuseUnusableNames(const std::string& input, const std::string& output);

// Ends the run with "Name the output file when the input is standard input" when the input is
// "-" and the output name was to be made from it (`derived`): there is no name to make it from.
void RequireNamedOutput(const std::string& input, bool derived);

// Every check of an output before anything is written, in this order: RequireNamedOutput,
// RefuseSameFile (out_file.h: standard input and output compared by what they are),
// GuardOutput.
void CheckOutput(const std::string& input, const std::string& out, bool derived, OutputKind kind,
                 bool replace);
