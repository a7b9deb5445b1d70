// Reading the WAV captures of the card's file sink in tests.
#pragma once

#include <string>

struct WavCapture {
  bool ok = false;  // RIFF/WAVE with a fmt and a data chunk
  int format = 0, channels = 0, rate = 0, bits = 0;
  std::string samples;  // the bytes of the data chunk
};

// Parses the WAV file at `path` chunk by chunk.
WavCapture ReadWav(const std::string& path);
