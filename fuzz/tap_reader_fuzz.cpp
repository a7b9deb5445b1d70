// Fuzzes the C64 TAP reader: any bytes as a TAP file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "shared/formats/tap_file.h"
#include "shared/run/error.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemFile file;
  std::vector<uint8_t> pulses;
  try {
    int rc = LoadTAP(file.Fill(data, size), pulses);
    // A loaded file's pulses are exactly the bytes behind the header.
    if (rc == 0 && pulses.size() + kTapHeaderLen != size) __builtin_trap();
  } catch (const RunError&) {
  }
  return 0;
}
