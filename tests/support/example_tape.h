// The bundled example tape (examples/example.rlm), built here from the image builder so that
// the file in the repository is the project's own work and can be made again byte for byte.
#pragma once

#include <string>

// The example image: archive and hardware info, a ZX Spectrum program (header and data) with a
// pause, then a second tape (merged) with a C64 ROM loader file and a Standard Turbo Tape file.
std::string ExampleTape();

// Path of the bundled copy in the source tree.
std::string ExampleTapePath();
