// Large generated inputs for the benchmarks and bench/floor: C64 cassettes of each loader
// family as TAP files and VOC samplings, RLM images of data, direct-recording and C64 blocks,
// and images of many small blocks for the reports. Built from the tests' own builders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A loader family rlmgrab decodes and the switches that select it.
struct LoaderFamily {
  std::string name;
  std::vector<std::string> switches;
};

// Every family the inputs cover: ROM, Standard Turbo Tape, 180, Kettle, Rainbird.
const std::vector<LoaderFamily>& LoaderFamilies();

// A TAP file of at least `bytes` bytes: a cassette of `family` blocks (see LoaderFamilies),
// its segment repeated. `waves`, when given, receives the number of waves recorded.
std::string CassetteTap(const std::string& family, size_t bytes, size_t* waves = nullptr);
// A VOC file of at least `bytes` bytes holding the same cassette sampled at `rate` Hz.
std::string CassetteVoc(const std::string& family, size_t bytes, int rate = 44100,
                        size_t* waves = nullptr);

// A TAP file of at least `bytes` bytes of pulse bytes like a turbo tape's, with a long pulse
// (a 0 byte) now and then.
std::string PulseTap(size_t bytes);

// RLM images of at least `bytes` bytes:
//  "data":   standard (0x10), ROM type (0x16) and turbo type (0x17) blocks of 4 KB with pauses;
//  "direct": direct-recording blocks (0x15) of a sampled signal, one bit per sample at 22050 Hz;
//  "c64":    ROM type and turbo type blocks with pauses only.
std::string LargeImage(const std::string& kind, size_t bytes);

// An image of `blocks` small blocks of every kind the reports describe.
std::string ManyBlocksImage(int blocks);
