// Writes sound files through libsndfile itself, for tests that need exact source samples in a
// chosen container, width and channel count (no outside tool).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes the interleaved `frames` (`channels` values per frame, each scaled to the full signed
// 32-bit range) at `rate` Hz to `path` with libsndfile's `format` (SF_FORMAT_* major and
// subtype). False when the suite was built without libsndfile or the file cannot be written.
bool WriteSndfile(const std::string& path, int format, int channels, int rate,
                  const std::vector<int32_t>& frames);
