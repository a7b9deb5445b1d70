// The XOR checksum of a data block, whose last byte holds the XOR of all bytes before it, and
// the text the reports show for it.
#pragma once

#include <cstdint>
#include <string>

// XOR of data[0..len-2] compared with data[len-1]: "OK" on a match, otherwise
// "Wrong, should be %3d ($%02X)" with the computed value. `len` must be at least 1.
std::string GetCheckSum(const uint8_t* data, int len);
