// Builds C64 TAP files for tests: the 20-byte header the suite writes and the pulse bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A TAP file's bytes: "C64-TAPE-RAW", version 0, three 0s, the data length, the pulses.
std::string TapFileBytes(const std::vector<uint8_t>& pulses);

// The pulse bytes of a TAP file as the suite writes it. Fails the calling test (and returns
// what it could read) when the header is not exactly the suite's or the length field disagrees.
std::vector<uint8_t> TapPulses(const std::string& file_bytes);
