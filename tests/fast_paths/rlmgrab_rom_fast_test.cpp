// rlmgrab's ROM loader fast paths against the loader's rules read wave by wave: the tone loop
// over TAP pulse bytes, and the byte loop (eight bit pairs, check bit, end marker) over TAP
// pulse bytes and VOC samples, with pulse bytes at the marker's limit, equal pairs and zeros.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rlmgrab/grab_state.h"
#include "rlmgrab/rom_fast.h"
#include "rlmgrab/rom_loader.h"
#include "rlmgrab/wave_stream.h"
#include "support/fast_path_inputs.h"
#include "support/grab_streams.h"

using fastpath::Random;
using fastpath::View;
using rlmgrab::Grab;

namespace {

// A ROM pulse byte: the nominal short, medium and long waves and their wobble, the end
// marker's limit (53 is below 1512, 54 above), 0, 1 and 255.
uint8_t RomPulse() {
  static const uint8_t p[] = {43, 43, 44, 63, 63, 62, 83, 83, 84, 53, 54, 52, 55, 0, 1, 255};
  return p[Random()() % (sizeof p)];
}

// ROM bytes as pulse bytes: bit pairs (long, short) or (short, long), now and then equal, the
// check bit right or wrong, and markers that end or go on.
std::vector<uint8_t> RomPulses(size_t most) {
  std::vector<uint8_t> s;
  while (s.size() < most) {
    const uint32_t r = Random()() % 8;
    if (r == 0) {
      s.push_back(RomPulse());
      continue;
    }
    int parity = 1;
    const uint8_t byte = static_cast<uint8_t>(Random()());
    const auto pair = [&](int bit) {
      if (Random()() % 24 == 0) {
        s.push_back(RomPulse());
        s.push_back(RomPulse());
      } else if (Random()() % 16 == 0) {
        const uint8_t v = RomPulse();
        s.push_back(v);
        s.push_back(v);
      } else {
        const uint8_t a = static_cast<uint8_t>(Random()() % 2 ? 43 : 44), b = static_cast<uint8_t>(Random()() % 2 ? 63 : 62);
        s.push_back(bit ? b : a);
        s.push_back(bit ? a : b);
      }
    };
    for (int i = 0; i < 8; ++i) {
      pair((byte >> i) & 1);
      parity ^= (byte >> i) & 1;
    }
    pair(Random()() % 12 == 0 ? !parity : parity);
    s.push_back(83);
    s.push_back(Random()() % 10 == 0 ? (Random()() % 2 ? 53 : 43) : Random()() % 4 ? 63 : (Random()() % 2 ? 54 : 0));
  }
  s.resize(most);
  return s;
}

// The same stream as VOC samples at 35000 Hz (a pulse byte v: a wave of v / 3 samples or so).
std::vector<uint8_t> RomSamples(const std::vector<uint8_t>& pulses) {
  std::vector<int32_t> counts;
  for (uint8_t v : pulses) counts.push_back(v == 0 ? 4096 : 2 + v * 28 / 100);
  return fastpath::VocSamples(counts);
}

struct Pair {
  std::unique_ptr<Grab> fast, plain;
};

Pair MakePair(const std::vector<uint8_t>& s, bool tap, bool spans, int32_t zero, uint32_t seed) {
  Pair p{fastpath::MakeGrab(s, tap, spans, 35000, seed), fastpath::MakeGrab(s, tap, spans, 35000, seed)};
  p.fast->zero = p.plain->zero = zero;
  p.fast->bytechecksum = p.plain->bytechecksum = 1;
  return p;
}

std::vector<size_t> Lengths() {
  std::vector<size_t> l = fastpath::ChunkLengths(20, 700);
  for (size_t n : {size_t{1024}, size_t{4097}, size_t{20 * 512 + 1}}) l.push_back(n);
  return l;
}

}  // namespace

TEST(FastPathRom, BytesReadTheTwentyWavesOneByOne) {
  int fast_steps[2] = {0, 0};
  for (bool tap : {true, false}) {
    for (bool spans : {false, true}) {
      for (int32_t zero : {2550, 1, 53, 54}) {
        if (!tap && zero != 2550) continue;
        for (size_t len : Lengths()) {
          const std::vector<uint8_t> pulses = RomPulses(tap ? len : len / 2 + 1);
          const std::vector<uint8_t> s = tap ? pulses : RomSamples(pulses);
          Pair p = MakePair(s, tap, spans, zero, static_cast<uint32_t>(len));
          if (len % 5 == 0) p.fast->pos = p.plain->pos = rlmgrab::kDataSize - static_cast<int32_t>(len % 13);
          for (int step = 0; p.fast->dataleft; ++step) {
            const std::string where = "tap " + std::to_string(tap) + " spans " + std::to_string(spans) + " zero " +
                                      std::to_string(zero) + " length " + std::to_string(len) + " step " + std::to_string(step);
            if (Random()() % 6 == 0) {  // a shift of phase
              rlmgrab::GetWave(*p.fast);
              rlmgrab::GetWave(*p.plain);
              continue;
            }
            if (Random()() % 8 == 0) p.fast->bytechecksum = p.plain->bytechecksum = 1;
            int end_fast = 0, end_plain = 0;
            const int32_t from = p.fast->cur;
            if (rlmgrab::FastRomBytes(*p.fast, &end_fast)) {
              ++fast_steps[tap];
              // The plain rule reads byte after byte to the same position, ending only there.
              int bytes = 0;
              while (p.plain->cur < p.fast->cur) {
                ASSERT_EQ(end_plain, 0) << where << " byte " << bytes;
                ASSERT_TRUE(rlmgrab::ReadRomByteByRule(*p.plain, &end_plain)) << where;
                ++bytes;
              }
              ASSERT_EQ(end_fast, end_plain) << where << " bytes " << bytes;
            } else {
              ASSERT_FALSE(tap && p.fast->rawlen - from >= 20 && p.fast->dataleft) << where;
              ASSERT_EQ(p.fast->cur, from) << where;
              ASSERT_EQ(rlmgrab::ReadRomByteByRule(*p.fast, &end_fast), rlmgrab::ReadRomByteByRule(*p.plain, &end_plain)) << where;
              ASSERT_EQ(end_fast, end_plain) << where;
            }
            ASSERT_EQ(View(*p.fast), View(*p.plain)) << where;
          }
        }
      }
    }
  }
  EXPECT_GT(fast_steps[1], 3000);
  EXPECT_GT(fast_steps[0], 200);
}

// The tone loop as it runs: the latest wave and the one before, while the new wave is below
// mid and similar to the latest; the pulse bytes of the tone wobble around `v`.
TEST(FastPathRom, ToneRunStepsWaveByWave) {
  int fast_waves = 0;
  const int32_t mid_rom = rlmgrab::kRomShort + (rlmgrab::kRomMedium - rlmgrab::kRomShort) / 2;
  for (int v : {1, 2, 20, 43, 53, 54, 60, 100, 200, 254, 255}) {
    for (int32_t mid : {mid_rom, rlmgrab::kTapWave[v], rlmgrab::kTapWave[v] + 1, 20000}) {
      for (int wobble : {0, 1, 3, 12}) {
        for (size_t len : fastpath::ChunkLengths(64, 260)) {
          std::vector<uint8_t> s;
          while (s.size() < len) {
            // A tone, then a wave out of it: longer, shorter, a zero or far off.
            for (size_t i = Random()() % 200; i > 0; --i) {
              const int d = wobble ? static_cast<int>(Random()() % (2 * wobble + 1)) - wobble : 0;
              s.push_back(static_cast<uint8_t>(std::min(255, std::max(1, v + d))));
            }
            static const int out[] = {0, 255, 1};
            s.push_back(static_cast<uint8_t>(Random()() % 2 ? out[Random()() % 3] : std::min(255, v * 2)));
          }
          s.resize(len);
          for (bool spans : {false, true}) {
            Pair p = MakePair(s, true, spans, 2550, 0);
            const std::string where = "v " + std::to_string(v) + " mid " + std::to_string(mid) + " wobble " +
                                      std::to_string(wobble) + " length " + std::to_string(len);
            while (p.fast->dataleft && p.fast->cur < p.fast->rawlen) {
              // The tone's first wave is read; the loop runs from there.
              for (Grab* g : {p.fast.get(), p.plain.get()}) {
                g->wav = rlmgrab::GetWave(*g);
                g->pilot = 1;
                g->total = g->wav;
              }
              bool on = true;
              while (on) {
                const int32_t from = p.fast->cur;
                rlmgrab::FastToneRun(*p.fast, mid);
                fast_waves += p.fast->cur - from;
                while (p.plain->cur < p.fast->cur) {
                  ASSERT_TRUE(rlmgrab::ToneWaveByRule(*p.plain, mid)) << where << " at " << p.plain->cur;
                }
                // The fast path leaves lwav to the loop, which sets it next.
                p.fast->lwav = p.plain->lwav;
                ASSERT_EQ(View(*p.fast), View(*p.plain)) << where;
                // A steady tone is taken whole.
                if (wobble == 0 && from > 0 && p.fast->cur - from == 0 && p.fast->cur < p.fast->rawlen && s[p.fast->cur] == s[p.fast->cur - 1] && rlmgrab::kTapWave[v] < mid && s[p.fast->cur] == v)
                  ADD_FAILURE() << where << " steady tone not taken at " << p.fast->cur;
                on = rlmgrab::ToneWaveByRule(*p.fast, mid);
                ASSERT_EQ(rlmgrab::ToneWaveByRule(*p.plain, mid), on) << where;
                ASSERT_EQ(View(*p.fast), View(*p.plain)) << where;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(fast_waves, 100000);
}
