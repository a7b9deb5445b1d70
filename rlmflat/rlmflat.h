// RLMFLAT: turns the C64 blocks (ROM type 0x16, turbo type 0x17) and the pauses of an RLM tape
// image into the pulse bytes of a C64 TAP file, walking the blocks in file order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/files/input_bytes.h"
#include "shared/formats/tap_file.h"

namespace rlmflat {

// The state of one run, with the program's initial values.
struct Run {
  std::string finp, fout;    // the image and the TAP file
  int files = 0;             // file names on the command line
  bool replace = false;      // an existing output file may be replaced ("/y")
  InputBytes input;          // the image file's bytes, mapped or read
  const uint8_t* image = nullptr;  // the image without its 10-byte header (in `input`)
  size_t rawlen = 0;         // bytes at `image` (an image can be larger than 2 GiB)
  size_t pos = 0;            // position of the walk in raw
  int64_t numblocks = 0;     // blocks walked (a block can be a single byte)
  int64_t convblocks = 0;    // blocks converted (0x16, 0x17, 0x20)
  int notimpl = 0;           // a flow-control or snapshot block was met
  int non64data = 0;         // a ZX Spectrum style data block (0x10 to 0x15) was met
  int not_rec = 0;           // a block of an unknown id was met
  TapWriter tap;             // the TAP output
};

// Reads the file names into `run` and derives the output name. Ends the run with the
// command-line errors (RLMFLAT has no switches).
void ParseCommandLine(Run& run, const std::vector<std::string>& args);

// Checks the image's header, printing the revision line and its warnings, and only then maps
// the image or loads it into run.raw, printing the loading line. Returns 0 loaded, 1 cannot open, 2 no memory, 3 not an image.
int LoadFile(Run& run, const std::string& filename);

// The block walk: creates the output, converts the blocks (for an output that cannot seek,
// after a first pass that counts their pulse bytes), writes the TAP file and
// prints the warnings and the closing line. A converted block whose fields or data run past
// the end of the image ends the run with the corrupt-file error after the TAP file has been
// written with everything before it.
void Convert(Run& run);

// The whole program; `args` are the command-line words after the program name.
int Main(const std::vector<std::string>& args);

}  // namespace rlmflat
