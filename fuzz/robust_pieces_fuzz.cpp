// Fuzzes the robust front end read in pieces against one finder reading the same samples: the
// first byte picks the rate, the smoothing, the integrator and a fixed threshold, the second
// the piece, lead and thread counts, the rest are the samples. Any difference in the pulse
// bytes, polarity, crossings or sums aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "shared/frontend/robust_pieces.h"

namespace {

const int32_t kRates[] = {44100, 11025, 48000, 4000};

bool Same(const RobustReading& a, const RobustReading& b) {
  return a.samples == b.samples && a.tallies == b.tallies && a.crossings == b.crossings &&
         a.end_rising == b.end_rising && a.bytes == b.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t how = data[0], cut = data[1];
  EdgeSettings settings;
  settings.rate = kRates[how & 3];
  if ((how & 4) != 0) settings.smooth_from_rate = 0;
  if ((how & 8) != 0) settings.restore_high_pass_hz = 1200;
  if ((how & 16) != 0) settings.fixed_treshold = 127;
  if ((how & 32) != 0) settings.min_half_cycles = 0;
  const std::vector<ByteSpan> spans = {{data + 2, size - 2}};
  // Pieces of 16 to 4111 samples after leads of 1 to 64, so that short inputs are cut many ways.
  const PieceSettings pieces{2u + (cut & 3u), 16 + 16 * static_cast<int64_t>(cut >> 4), 1 + 4 * static_cast<int64_t>(cut & 15)};
  if (!Same(ReadPulseBytes(spans, settings, pieces), ReadPulseBytes(spans, settings, {1, 0, 0}))) std::abort();
  return 0;
}
