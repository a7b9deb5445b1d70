// Samplings stored as WAV, FLAC or AIFF, recognised by their content and read through
// libsndfile into one run of unsigned 8-bit samples, the form the VOC reader delivers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/files/input_bytes.h"

// True when the file starts like a WAV (RIFF/RIFX/RF64 .. WAVE), FLAC (fLaC) or AIFF
// (FORM .. AIFF/AIFC) file, as SniffFile (file_kind.h) tells. A file that cannot be read, or is no regular file (a pipe, whose
// bytes only its one reader may take), is not a sound file.
bool IsSoundFile(const std::string& path);
// The same test on a file's first bytes (`head`, at least 12 where the file has them).
bool IsSoundHead(ByteSpan head);

// True when the suite was built with libsndfile (otherwise LoadSoundFile always fails).
bool SoundFileSupport();

struct SoundFileOptions {
  int chan = 1;              // channel to use, counted from 1; 0 mixes all channels
  bool upside_down = false;  // every sample v reads as 255 - v
};

// The samples of a loaded sound file.
struct SoundSamples {
  std::vector<uint8_t> raw;  // one unsigned 8-bit sample per frame
  int32_t rate = 0;          // sampling rate in Hz
};

// Loads `path` and prints the same loading lines as the VOC reader ("Sampling Rate",
// "Loading File", "Actual RAW size"). The file is decoded in chunks of a bounded size, each
// turned into 8-bit samples as it arrives, so memory holds the converted samples only. Each
// sample is brought to 8 bits by its top 8 bits, offset by 128 for signed data. A file that
// cannot be decoded to its end (a decoder error, fewer frames than it declares) gives a
// warning naming the sample count where it breaks, keeps the samples before it and marks the
// run incomplete (MarkIncomplete). Returns 0 on success, 1 when the file cannot be opened,
// 3 when libsndfile cannot decode it. Ends the run with an error when the channel does not
// exist, when the suite was built without libsndfile, when the file has no rate, or when it
// holds more than INT32_MAX samples.
int LoadSoundFile(const std::string& path, const SoundFileOptions& options, SoundSamples& out);

// LoadSoundFile reading `chunk_frames` frames at a time (0: the usual chunk), for checking
// that the chunk size never changes the samples.
int LoadSoundFileInChunks(const std::string& path, const SoundFileOptions& options,
                          SoundSamples& out, size_t chunk_frames = 0);

// LoadSoundFile of the input `in`, opened by the caller (InputBytes::Open) and named `path` in
// the texts: a regular file is decoded as it is read, a pipe is read to its end first and
// decoded from memory. The same lines and results.
int LoadSoundInput(InputBytes& in, const std::string& path, const SoundFileOptions& options,
                   SoundSamples& out, size_t chunk_frames = 0);
