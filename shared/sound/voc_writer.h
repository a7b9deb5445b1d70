// The file sink of the output stage: runs of 8-bit samples written to a VOC file (header,
// opening block, continuation blocks, terminator) or, with "/wav", to an 8-bit mono WAV file.
#pragma once

#include <cstdint>
#include <vector>

#include "shared/files/out_file.h"

struct OutputStage;  // shared/output_stage.h

// The file sink's state in the output stage, owned from InitVOC to StopVOC.
struct VocSink {
  OutFile ofh;
  std::vector<uint8_t> vocbuf;  // vocbuflen + 256 bytes while the sink is set up
  int vocbuflen = 65535;        // samples per continuation block
  int vocpos = 0;               // samples in vocbuf not yet written
  uint64_t wavlen = 0;          // WAV form: sample bytes written so far
};

// The 26-byte VOC file header the stage writes.
extern const uint8_t vochead[26];

// VOC sink. InitVOC allocates the buffer, creates `fout` and writes the header and the opening
// data block (type 1 for 3892..20000 Hz, whose time constant fits, else type 9 with the exact
// rate). PlayVOC appends `len` samples of `amp`, writing a continuation block of 65535 samples
// whenever the buffer fills. StopVOC writes the last block, the terminator, and closes the file.
// A file that cannot be created or written ends the run with an error naming it.
// With `wav` set the same samples go to an 8-bit mono WAV file at `freq` instead: InitVOC writes
// its header, which every written block brings up to date (a run that ends with an error
// leaves a WAV file of the blocks written so far, where no file of its name existed: see
// OutFile); a file that would pass 4 GiB is an error.
void InitVOC(OutputStage& out);
void PlayVOC(OutputStage& out, int amp, int len);
void StopVOC(OutputStage& out);
