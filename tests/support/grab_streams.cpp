/*
 * Makes random loader input in steps: TurboWaves chooses a sequence of wave kinds, TapPulse or
 * VocCount turns a kind into a pulse byte or sample count, and VocSamples expands counts into
 * samples. MakeGrab then wraps the bytes in a Grab, and View prints its state so that two runs can
 * be compared as text. The random choices come from the shared generator, except the span cuts,
 * which have their own seed.
 */
#include "support/grab_streams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "rlmgrab/wave_stream.h"
#include "support/fast_path_inputs.h"

namespace fastpath {

namespace {

// Gives 0 to n - 1; `n` must not be 0, as it is the divisor.
uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(Random()() % n); }

// The number of pulse bytes 1 to 255 whose wave is at most `limit`.
int TapCount(int32_t limit) {
  int n = 0;
  while (n < 255 && rlmgrab::kTapWave[n + 1] <= limit) ++n;
  return n;
}

// The number of sample counts whose wave is at most `limit` (the waves grow with the count).
int32_t CountsUpTo(int32_t limit, double cycle) {
  // `cycle` is samples per T-state. At 44100 Hz it is 0.0126, so 12 samples last 952 T-states and
  // 13 last 1032: a limit of 1022 gives 12.
  int32_t c = 0;
  while (static_cast<int32_t>((c + 1) / cycle + 0.5) <= limit) ++c;
  return c;
}

}  // namespace

const std::vector<BitWaves>& LoaderBits() {
  // The first pair has its threshold at 852 + 340 / 2 = 1022 and its gap limit at 2 * 1192 = 2384.
  static const std::vector<BitWaves> bits{{852, 1192}, {1022, 1846}, {681, 1023}, {800, 1000}};
  return bits;
}

uint8_t TapPulse(WaveKind kind, const BitWaves& b) {
  // `cut` is the largest pulse byte still read as a 0 bit and `gap` the largest still read as a 1
  // bit.
  const int cut = TapCount(b.tresh()), gap = TapCount(b.gap());
  const auto in = [](int lo, int hi) { return static_cast<uint8_t>(lo + Pick(static_cast<uint32_t>(hi - lo + 1))); };
  switch (kind) {
    case WaveKind::kZeroBit: {
      const uint32_t r = Pick(16);
      // One time in 16 a 0 byte turns up in place of a short wave.
      if (r == 0) return 0;
      if (r < 6) return static_cast<uint8_t>(cut - static_cast<int>(Pick(2)));
      return in(std::max(1, cut - 8), cut);
    }
    case WaveKind::kOneBit: {
      const uint32_t r = Pick(8);
      if (r < 3) return static_cast<uint8_t>(cut + 1 + static_cast<int>(Pick(2)));
      if (r == 3) return static_cast<uint8_t>(gap - static_cast<int>(Pick(2)));
      return in(cut + 1, std::min(gap, cut + 10));
    }
    case WaveKind::kGap: {
      const uint32_t r = Pick(4);
      if (r == 0) return 0;
      if (r == 1) return 255;
      // Capped at 255, since a larger value would wrap to a small pulse byte.
      return static_cast<uint8_t>(std::min(255, gap + 1 + static_cast<int>(Pick(2))));
    }
    case WaveKind::kNoise:
      break;
  }
  // Only noise gets here; it ignores the limits of `b`.
  const std::vector<uint8_t>& edge = EdgeBytes();
  return Pick(3) == 0 ? edge[Pick(static_cast<uint32_t>(edge.size()))] : static_cast<uint8_t>(Random()());
}

int32_t VocCount(WaveKind kind, const BitWaves& b, double cycle) {
  const int32_t cut = CountsUpTo(b.tresh(), cycle), gap = CountsUpTo(b.gap(), cycle);
  switch (kind) {
    case WaveKind::kZeroBit:
      // Never below 2, because VocSamples needs a low and a high sample in every wave.
      return std::max<int32_t>(2, cut - static_cast<int32_t>(Pick(Pick(2) ? 2 : 5)));
    case WaveKind::kOneBit:
      // The lower bound keeps the wave above the threshold even when the two limits lie close
      // together.
      return Pick(2) ? cut + 1 + static_cast<int32_t>(Pick(2))
                     : std::max(cut + 1, gap - static_cast<int32_t>(Pick(3)));
    case WaveKind::kGap: {
      const uint32_t r = Pick(8);
      if (r == 0) return 4094 + static_cast<int32_t>(Pick(4));  // around the count table's end
      return gap + 1 + static_cast<int32_t>(Pick(r < 4 ? 2 : 400));
    }
    case WaveKind::kNoise:
      break;
  }
  // Mostly up to 3 * gap + 1 samples, which covers all three classes; one time in 64 the range
  // reaches 5001.
  return 2 + static_cast<int32_t>(Pick(Pick(64) == 0 ? 5000 : 3 * gap));
}

void AppendBits(std::vector<WaveKind>* out, uint8_t byte, int32_t endian) {
  for (int i = 0; i < 8; ++i) {
    const int bit = endian ? (byte >> (7 - i)) & 1 : (byte >> i) & 1;
    out->push_back(bit ? WaveKind::kOneBit : WaveKind::kZeroBit);
  }
}

std::vector<WaveKind> TurboWaves(size_t bytes, uint8_t pilot, uint8_t sync, int32_t endian) {
  std::vector<WaveKind> w;
  // Stretches are not cut short, so the result may be longer than 8 * bytes waves.
  while (w.size() < 8 * bytes) {
    switch (Pick(6)) {
      case 0:
        for (uint32_t i = Pick(80); i > 0; --i) w.push_back(WaveKind::kNoise);
        break;
      case 1: case 2: {
        // A lead-in around a multiple of 8 bytes, its sync byte and some data.
        const uint32_t n = 8 * Pick(12) + Pick(3) - 1 + 1;
        for (uint32_t i = 0; i < n; ++i) AppendBits(&w, pilot, endian);
        // One time in four a random byte takes the place of the sync byte, so a lead-in can also
        // end without one.
        AppendBits(&w, Pick(4) ? sync : static_cast<uint8_t>(Random()()), endian);
        for (uint32_t i = Pick(40); i > 0; --i) AppendBits(&w, static_cast<uint8_t>(Random()()), endian);
        break;
      }
      case 3:
        for (uint32_t i = Pick(200); i > 0; --i) AppendBits(&w, static_cast<uint8_t>(Random()()), endian);
        break;
      case 4:
        for (uint32_t i = 1 + Pick(3); i > 0; --i) w.push_back(WaveKind::kGap);
        break;
      default:
        // Single bits in any number, so the bytes after them need not start at a multiple of 8
        // waves.
        for (uint32_t i = Pick(70); i > 0; --i) w.push_back(Pick(2) ? WaveKind::kOneBit : WaveKind::kZeroBit);
        break;
    }
  }
  return w;
}

std::vector<uint8_t> VocSamples(const std::vector<int32_t>& counts) {
  static const uint8_t low[] = {0, 1, 126, 127}, high[] = {128, 129, 254, 255};
  std::vector<uint8_t> s;
  for (int32_t c : counts) {
    // The low part is 1 to c - 1 samples long, so each count must be at least 2; a count of 1
    // would call Pick(0).
    const int32_t l = 1 + static_cast<int32_t>(Pick(static_cast<uint32_t>(c - 1)));
    for (int32_t i = 0; i < c; ++i) s.push_back(i < l ? low[Pick(4)] : high[Pick(4)]);
  }
  return s;
}

std::unique_ptr<rlmgrab::Grab> MakeGrab(const std::vector<uint8_t>& bytes, bool tap, bool spans,
                                        int32_t rate, uint32_t seed) {
  auto g = std::make_unique<rlmgrab::Grab>();
  g->tap = tap ? 1 : 0;
  g->rawlen = static_cast<int32_t>(bytes.size());
  if (!tap) {
    g->rate = rate;
    g->cycle = rate / 3500000.0;
    g->Treshold = 127;
  }
  if (!spans) {
    g->raw = bytes;
  } else if (tap) {
    g->spans.push_back({0, g->rawlen, bytes.data()});
  } else {
    // A local generator makes the cuts depend on `seed` alone and leaves the shared sequence where
    // it was.
    std::mt19937 r(seed);
    static const int32_t cuts[] = {1, 2, 63, 64, 65, 127, 128, 129, 511, 512, 513};
    for (int32_t at = 0; at < g->rawlen;) {
      // Two cuts in three come from the table, the others are 1 to 3000 samples long, and the last
      // is trimmed to what remains. The spans touch without gaps, each ending where the next
      // begins.
      const int32_t k = std::min<int32_t>(g->rawlen - at, r() % 3 ? cuts[r() % 11] : 1 + static_cast<int32_t>(r() % 3000));
      g->spans.push_back({at, at + k, bytes.data() + at});
      at += k;
    }
  }
  return g;
}

std::string View(const rlmgrab::Grab& g) {
  uint64_t h = 1469598103934665603u;
  // Only the first `pos` bytes are hashed, and never beyond kDataSize, so leftovers after the
  // record don't count as a difference.
  for (int32_t i = 0; i < g.pos && i < rlmgrab::kDataSize; ++i) h = (h ^ g.data[i]) * 1099511628211u;
  char s[512];
  // 17 significant digits tell any two different doubles apart, so even a last-bit difference in
  // `pause` or `total` shows.
  std::snprintf(s, sizeof s,
                "cur %d last %d dataleft %d overflow %d pause %.17g pos %d data %016llx cut %d "
                "run_sum %u run_byte %u checksum %d wav %d lwav %d pilot %d total %.17g",
                g.cur, g.last, g.dataleft, g.overflow, g.pause, g.pos, static_cast<unsigned long long>(h),
                g.data_cut, g.run_sum, g.run_byte, g.bytechecksum, g.wav, g.lwav, g.pilot, g.total);
  return s;
}

}  // namespace fastpath
