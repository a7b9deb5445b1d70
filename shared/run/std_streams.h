// The process's standard streams as the program was started with them: descriptors 0, 1 and 2
// that were closed are opened on /dev/null first, and SIGPIPE no longer ends the process.
#pragma once

#include <string>

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (0 read-only, 1 and 2
// write-only), so that no file the run opens later takes their place, and notes which ones
// were closed. Ignores SIGPIPE: a write to a closed pipe fails (EPIPE) and its writer reports
// it. A standard output that was closed leaves the console on standard error
// (SendConsoleToStandardError). Each program's main calls it first, before any file is open.
void PrepareStandardStreams();

// True when descriptor `fd` (0, 1 or 2) was closed when PrepareStandardStreams ran.
bool StandardStreamWasClosed(int fd);

// True when `name` is the input name of standard input: "-", "/dev/stdin", "/dev/fd/0" or
// "/proc/self/fd/0".
bool NamesStandardInput(const std::string& name);

// Ends the run, before anything is read or written, when the input `input` names standard
// input and that was closed ("Standard input is closed: name an input file"), or the output
// `output` names standard output and that was closed ("Standard output is closed: name an
// output file"). An empty `output` is no output (a run that writes none).
void RefuseClosedStandardStreams(const std::string& input, const std::string& output);
