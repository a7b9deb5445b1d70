// Streams and state views for holding rlmgrab's loader fast paths against their plain rules:
// TAP pulse bytes and VOC samples built from wave classes, and a printable view of a Grab.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rlmgrab/grab_state.h"

namespace fastpath {

// The kinds of wave a stream is built of.
enum class WaveKind { kZeroBit, kOneBit, kGap, kNoise };

// A loader's bit waves as the turbo loaders use them: a wave above `tresh` is a 1 bit, one
// above `gap` is a gap.
struct BitWaves {
  int32_t bit0, bit1;
  int32_t tresh() const { return bit0 + (bit1 - bit0) / 2; }
  int32_t gap() const { return 2 * bit1; }
};

// Bit pairs of the loaders, and one whose threshold and gap are the waves of pulse bytes 30
// and 72 exactly.
const std::vector<BitWaves>& LoaderBits();

// A TAP pulse byte of the kind for `b`, favouring the bytes at and beside its limits.
uint8_t TapPulse(WaveKind kind, const BitWaves& b);

// A VOC sample count (at cycle `cycle`) of the kind for `b`, favouring counts at its limits.
int32_t VocCount(WaveKind kind, const BitWaves& b, double cycle);

// The waves of `byte` as turbo bits, in wave order for `endian` (1: most significant first).
void AppendBits(std::vector<WaveKind>* out, uint8_t byte, int32_t endian);

// A random turbo stream: stretches of noise, lead-ins of `pilot` bytes of every length around
// multiples of 8, the sync byte, data bytes, and now and then a gap or zero in between.
std::vector<WaveKind> TurboWaves(size_t bytes, uint8_t pilot, uint8_t sync, int32_t endian);

// VOC samples (threshold 127) for a list of sample counts: low samples, then high ones.
std::vector<uint8_t> VocSamples(const std::vector<int32_t>& counts);

// A Grab reading `bytes` (TAP pulse bytes when tap, else VOC samples at `rate`, threshold
// 127). `spans`: the bytes are read where they lie (`bytes` must stay alive), for VOC in
// pieces cut around multiples of 64. Two calls with the same arguments and seed build the
// same Grab.
std::unique_ptr<rlmgrab::Grab> MakeGrab(const std::vector<uint8_t>& bytes, bool tap, bool spans,
                                        int32_t rate, uint32_t seed);

// Every field a loader's read changes, printed: position, record, checksum, tone and bit state.
std::string View(const rlmgrab::Grab& g);

}  // namespace fastpath
