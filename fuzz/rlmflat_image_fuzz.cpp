// Fuzzes rlmflat on any image: loading, the header check and the block walk that translates
// every C64 block and pause into TAP bytes (written in a scratch directory in memory).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "rlmflat/rlmflat.h"
#include "shared/run/error.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool limited = (LimitFileSize(16 << 20), true);
  (void)limited;
  static MemFile image;
  static ScratchDir dir;
  try {
    rlmflat::Run run;
    rlmflat::ParseCommandLine(run, {image.Fill(data, size), dir.File("out.tap")});
    if (rlmflat::LoadFile(run, run.finp) == 0) rlmflat::Convert(run);
  } catch (const RunError&) {
  }
  return 0;
}
