// Fuzzes the WAV/FLAC/AIFF input: any bytes as a sound file, read mixed and by first channel.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "shared/formats/sound_file.h"
#include "shared/run/error.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemFile file;
  const std::string& name = file.Fill(data, size);
  if (!IsSoundFile(name)) return 0;
  const SoundFileOptions choices[] = {{1, false}, {0, true}, {2, false}};
  for (const SoundFileOptions& options : choices) {
    SoundSamples out;
    try {
      LoadSoundFile(name, options, out);
    } catch (const RunError&) {
    }
  }
  return 0;
}
