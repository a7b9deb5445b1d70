// Fuzzes the VOC reader: any bytes as a voice file, loaded whole.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "shared/formats/voc_reader.h"
#include "shared/run/error.h"

// Runs once, before the first input is tried.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemFile file;
  VocState st;
  try {
    int rc = LoadVOC(file.Fill(data, size), st);
    // After a successful load rawlen must lie within raw; the sign is tested first, since a
    // negative length cast to size_t would become a huge one.
    if (rc == 0 && (st.rawlen < 0 || static_cast<size_t>(st.rawlen) > st.raw.size())) __builtin_trap();
    if (rc == 0 && static_cast<size_t>(st.rawlen) > size) __builtin_trap();
  } catch (const RunError&) {
  }
  return 0;
}
