// Loading a sampled cassette for the programs that measure samples (rlmgrab, pulsein): a WAV,
// FLAC or AIFF file recognised by its content, or else a Creative Voice File.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/files/input_bytes.h"

#include "shared/formats/sound_file.h"
#include "shared/formats/voc_reader.h"

// Loads `path` into `st` (raw, rawlen, rate and, for VOC, silence), printing the loader's
// lines. A file that IsSoundFile recognises goes through LoadSoundFile with `options`; every
// other file through LoadVOC, which has one channel (options.chan 0 or 1; any other channel
// ends the run with an error, as for a sound file). With options.upside_down every sample v
// reads as 255 - v. Returns 0 loaded, 1 cannot open, 2 no memory, 3 wrong format. A sampling
// of more than INT32_MAX samples ends the run with an error saying it is too long, and so does
// a stream (a pipe, standard input) of more than kMaxStreamBytes bytes, once it holds that many.
int LoadSampling(const std::string& path, const SoundFileOptions& options, VocState& st);

// LoadSampling through `in` ("-" and pipes read whole; an `in` already open is used as it
// stands). With `spans` given, a VOC file read as
// it is (channel 0 or 1, not inverted) that can be mapped keeps its samples where they lie:
// `spans` receives them (in `in`, which the caller keeps alive) and st.raw stays empty; else
// `spans` is left empty and the samples are in st.raw.
int LoadSamplingInput(InputBytes& in, const std::string& path, const SoundFileOptions& options,
                      VocState& st, std::vector<ByteSpan>* spans = nullptr);

// The first index from `cur` (below `end`) whose sample is not on the given side of
// `treshold`: with `high` the first at or below it, else the first above it; `end` when all
// samples are. `raw` must hold `end` samples.
int32_t SkipSamples(const uint8_t* raw, int32_t cur, int32_t end, int32_t treshold, bool high);
