// Writes WAV, FLAC and AIFF samplings with an outside tool (sox) for tests of the sound-file
// input: from 8-bit unsigned samples we know, in whatever width and container sox is told.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// True when sox can be run; tests that need it skip otherwise.
bool HaveSox();

// Writes `channels` (one vector per channel, all of the same length, 8-bit unsigned samples at
// `rate` Hz) to `path` through sox. `format` holds sox's output options (e.g. "-b 16",
// "-e floating-point -b 32"); the container follows the extension of `path`. True on success.
bool SoxWrite(const std::vector<std::vector<uint8_t>>& channels, int rate, const std::string& path,
              const std::string& format = "");

// A hand-made 8-bit WAV whose header fields a test can falsify: `channels`, `rate`, the format
// tag (1 is integer PCM) and the length the data chunk claims, followed by the bytes `data`.
std::string HandMadeWav(int channels, int rate, int format_tag, uint32_t data_len,
                        const std::string& data);

// Every sample v as 255 - v.
std::vector<uint8_t> Inverted(const std::vector<uint8_t>& samples);
