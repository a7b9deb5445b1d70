// The output format a user's own output name asks for: a name ending in ".wav" (any case)
// means a WAV file when no switch chose the format.
#pragma once

#include <string>

// True when the file's own name (after the last '/') ends in ".wav", in any case.
bool NamesWavFile(const std::string& name);
