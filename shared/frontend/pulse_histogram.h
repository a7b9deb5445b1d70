// The pulse-length chart of the "/hist" switches: how many pulses of each length a sampling or
// TAP file holds, as rows of '#', with the lengths the loaders expect marked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A length worth marking on the chart: `name` at `units` TAP units.
struct HistogramMark {
  std::string name;
  double units = 0;
};

// The ROM loader's short, medium and long waves in TAP units (8 C64 cycles).
std::vector<HistogramMark> RomLoaderMarks();

// The chart of the TAP pulse bytes `pulses` (a 0 byte is an overlong pulse): `how` (one line
// saying how the pulses were cut) first, then one row per two units from the shortest to the
// longest pulse with its count and a bar scaled to the fullest row, the marks at their rows,
// and the count of overlong pulses. Returns the text, every line ended by '\n'.
std::string PulseHistogram(const std::vector<uint8_t>& pulses, const std::vector<HistogramMark>& marks,
                           const std::string& how);
