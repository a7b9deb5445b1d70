// rlmgrab's turbo loader fast paths against the turbo rules read wave by wave: the byte, the
// slide to a lead-in, the lead-in, the byte run and the pass over a gap, on TAP pulse bytes and
// VOC samples (whole and in mapped pieces) whose lengths cross every chunk border.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "rlmgrab/grab_state.h"
#include "rlmgrab/turbo_fast.h"
#include "rlmgrab/turbo_loaders.h"
#include "rlmgrab/wave_stream.h"
#include "support/fast_path_inputs.h"
#include "support/grab_streams.h"

using fastpath::BitWaves;
using fastpath::LoaderBits;
using fastpath::Random;
using fastpath::View;
using fastpath::WaveKind;
using rlmgrab::Grab;
using rlmgrab::SlideStep;

namespace {

// Two Grabs reading the same stream: `fast` through the fast path, `plain` wave by wave.
struct Pair {
  std::unique_ptr<Grab> fast, plain;
};

// The stream of a row: a turbo stream of pilot 0x02 or 0xE3 (bits not symmetric) for `enc`,
// cut to `length` pulse bytes or samples.
struct Row {
  bool tap, spans;
  int32_t endian;
  size_t enc;  // index in LoaderBits()
  int32_t zero;
};

std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (bool tap : {true, false})
    for (bool spans : {false, true})
      for (int32_t endian : {0, 1})
        for (size_t enc = 0; enc < LoaderBits().size(); ++enc)
          rows.push_back({tap, spans, endian, enc, tap ? (enc % 2 ? 2550 : static_cast<int32_t>(enc == 0 ? 30 : 1)) : 2550});
  return rows;
}

constexpr uint8_t kPilot[2] = {0x02, 0xE3};
constexpr uint8_t kSync[2] = {0x09, 0x5A};

// The stream's bytes for a row, at most `most` long.
std::vector<uint8_t> StreamBytes(const Row& r, size_t most, int32_t rate) {
  const BitWaves& b = LoaderBits()[r.enc];
  const std::vector<WaveKind> w = fastpath::TurboWaves(most / 6 + 4, kPilot[r.endian], kSync[r.endian], r.endian);
  std::vector<uint8_t> s;
  if (r.tap) {
    for (WaveKind k : w) s.push_back(fastpath::TapPulse(k, b));
  } else {
    std::vector<int32_t> counts;
    for (WaveKind k : w) counts.push_back(fastpath::VocCount(k, b, rate / 3500000.0));
    s = fastpath::VocSamples(counts);
  }
  if (s.size() > most) s.resize(most);
  return s;
}

// Lengths across the 64-byte masks (and the 8 lanes and 16-byte loads inside them), and past
// a few record sizes.
std::vector<size_t> Lengths(bool tap) {
  std::vector<size_t> l = fastpath::ChunkLengths(64, 1100);
  if (!tap) {
    // Samples: fewer, longer streams (a wave is several samples).
    std::vector<size_t> v;
    for (size_t n : l)
      if (n % 5 == 0 || n > 190) v.push_back(n * 4 + n % 3);
    l = v;
  }
  l.push_back(16385);
  return l;
}

Pair MakePair(const std::vector<uint8_t>& s, const Row& r, int32_t rate, uint32_t seed) {
  Pair p{fastpath::MakeGrab(s, r.tap, r.spans, rate, seed), fastpath::MakeGrab(s, r.tap, r.spans, rate, seed)};
  p.fast->zero = p.plain->zero = r.zero;
  return p;
}

// Sets the threshold of bits `b` on both.
void SetBits(Pair& p, const BitWaves& b) { p.fast->bittresh = p.plain->bittresh = b.tresh(); }

// Both read on by one wave (a shift of phase); false at the end of the stream.
bool Shift(Pair& p) {
  p.fast->pause += rlmgrab::GetWave(*p.fast);
  p.plain->pause += rlmgrab::GetWave(*p.plain);
  return p.fast->dataleft != 0;
}

// The state of both after a step, and that the next waves read the same.
void ExpectSame(Pair& p, const std::string& where) {
  ASSERT_EQ(View(*p.fast), View(*p.plain)) << where;
}

std::string Where(const Row& r, size_t len, int step) {
  return "tap " + std::to_string(r.tap) + " spans " + std::to_string(r.spans) + " endian " +
         std::to_string(r.endian) + " bits " + std::to_string(r.enc) + " zero " + std::to_string(r.zero) +
         " length " + std::to_string(len) + " step " + std::to_string(step);
}

}  // namespace

TEST(FastPathTurbo, ByteReadsTheEightWavesOneByOne) {
  int fast_bytes[2] = {0, 0};
  for (const Row& r : Rows()) {
    const int32_t rate = r.enc % 2 ? 44100 : 35000;
    for (size_t len : Lengths(r.tap)) {
      const std::vector<uint8_t> s = StreamBytes(r, len, rate);
      Pair p = MakePair(s, r, rate, static_cast<uint32_t>(len));
      for (int step = 0; p.fast->dataleft; ++step) {
        const std::string where = Where(r, len, step);
        if (Random()() % 5 == 0) {
          if (!Shift(p)) break;
          continue;
        }
        const BitWaves& b = LoaderBits()[Random()() % LoaderBits().size()];
        SetBits(p, b);
        const int32_t lookover = static_cast<int32_t>(Random()() % 2);
        if (Random()() % 3 == 0) p.fast->overflow = p.plain->overflow = 0;
        const int32_t cur = p.fast->cur;
        int32_t len_fast = -1, len_plain = -1;
        uint8_t byte_fast = 0;
        const bool took = rlmgrab::FastTurboByte(*p.fast, b.bit1, &len_fast, r.endian, lookover, &byte_fast);
        const uint8_t byte_plain = rlmgrab::ReadTurboByteByRule(*p.plain, b.bit0, b.bit1, &len_plain, r.endian, lookover, 0);
        if (!took) {
          // Nothing read: the plain rule reads it on the fast Grab too.
          ASSERT_EQ(p.fast->cur, cur) << where;
          ASSERT_FALSE(r.tap && p.fast->rawlen - cur >= 8 && p.fast->dataleft) << where;
          byte_fast = rlmgrab::ReadTurboByteByRule(*p.fast, b.bit0, b.bit1, &len_fast, r.endian, lookover, 0);
        } else {
          ++fast_bytes[r.tap];
        }
        ASSERT_EQ(byte_fast, byte_plain) << where;
        ASSERT_EQ(len_fast, len_plain) << where;
        ExpectSame(p, where);
      }
    }
  }
  EXPECT_GT(fast_bytes[1], 10000);
  EXPECT_GT(fast_bytes[0], 3000);
}

TEST(FastPathTurbo, SlideAndLeadInStepByteByByte) {
  int slid = 0, lead = 0, found = 0;
  for (const Row& r : Rows()) {
    if (!r.tap) continue;  // both are TAP paths
    for (size_t len : Lengths(true)) {
      const std::vector<uint8_t> s = StreamBytes(r, len, 0);
      Pair p = MakePair(s, r, 0, 0);
      const uint8_t pilot = kPilot[r.endian];
      for (int step = 0; p.fast->dataleft; ++step) {
        const std::string where = Where(r, len, step);
        const BitWaves& b = LoaderBits()[Random()() % 4 ? r.enc : Random()() % LoaderBits().size()];
        SetBits(p, b);
        p.fast->overflow = p.plain->overflow = 0;
        if (Random()() % 16 == 0) p.fast->pause = p.plain->pause = 0.5;  // no exact sums: plain adds
        // The slide: the fast Grab passes over what it can at once, the plain one steps to the
        // same position without finding a lead-in byte on the way.
        bool stop = false;
        while (!stop) {
          const bool whole = p.fast->pause == static_cast<double>(static_cast<int64_t>(p.fast->pause));
          rlmgrab::FastSlide(*p.fast, pilot, b.bit1, r.endian, 0);
          const int32_t to = p.fast->cur;
          slid += to - p.plain->cur;
          while (p.plain->cur < to) {
            ASSERT_EQ(rlmgrab::SlideStepByRule(*p.plain, pilot, b.bit0, b.bit1, r.endian, 0), SlideStep::kMovedOn) << where;
          }
          ExpectSame(p, where + " slide");
          const SlideStep taken = rlmgrab::SlideStepByRule(*p.fast, pilot, b.bit0, b.bit1, r.endian, 0);
          stop = taken != SlideStep::kMovedOn;
          // With 64 pulse bytes left the fast path stops only at a lead-in byte.
          if (whole && p.fast->rawlen - to >= 64) {
            ASSERT_TRUE(stop) << where << " at " << to << " pause " << p.fast->pause << " ov " << p.fast->overflow;
          }
          ASSERT_EQ(rlmgrab::SlideStepByRule(*p.plain, pilot, b.bit0, b.bit1, r.endian, 0), taken) << where;
          ExpectSame(p, where + " slide step");
        }
        if (!p.fast->dataleft) break;
        ++found;
        // The lead-in: the fast count, then byte by byte, each a lead-in byte.
        p.fast->pilot = p.plain->pilot = 1;
        for (;;) {
          const int32_t n = rlmgrab::FastLeadIn(*p.fast, pilot, b.bit1, r.endian, 0);
          p.fast->pilot += n;
          lead += n;
          for (int32_t i = 0; i < n; ++i) {
            int32_t l = 0;
            ASSERT_EQ(rlmgrab::ReadTurboByteByRule(*p.plain, b.bit0, b.bit1, &l, r.endian, 0, 0), pilot) << where << " lead-in " << i;
            ASSERT_TRUE(p.plain->dataleft) << where;
            p.plain->pilot++;
          }
          ExpectSame(p, where + " lead-in");
          const bool left64 = p.fast->rawlen - p.fast->cur >= 64;
          int32_t l = 0;
          const uint8_t bf = rlmgrab::ReadTurboByteByRule(*p.fast, b.bit0, b.bit1, &l, r.endian, 0, 0);
          const uint8_t bp = rlmgrab::ReadTurboByteByRule(*p.plain, b.bit0, b.bit1, &l, r.endian, 0, 0);
          ASSERT_EQ(bf, bp) << where;
          // With 64 pulse bytes left the fast count ends only at the byte that ends the lead-in.
          if (left64) {
            ASSERT_NE(bf, pilot) << where << " read " << n;
          }
          if (bf != pilot || !p.fast->dataleft) break;
          p.fast->pilot++;
          p.plain->pilot++;
        }
        ExpectSame(p, where + " after lead-in");
        // A rejected lead-in is passed over again as gap, now and then from further back.
        if (Random()() % 2 && p.fast->dataleft) {
          const int32_t end = p.fast->cur;
          const int32_t start = std::max<int32_t>(0, end - static_cast<int32_t>(Random()() % 300));
          p.fast->cur = p.plain->cur = start;
          if (!rlmgrab::FastPassOver(*p.fast, end)) rlmgrab::PassOverByRule(*p.fast, end);
          rlmgrab::PassOverByRule(*p.plain, end);
          ExpectSame(p, where + " pass over");
        }
      }
    }
  }
  EXPECT_GT(slid, 100000);
  EXPECT_GT(lead, 10000);
  EXPECT_GT(found, 1000);
}

TEST(FastPathTurbo, PassOverAddsEveryWave) {
  // Every length up to three masks and more from every start, pulse bytes of every kind.
  for (int32_t zero : {2550, 1, 0}) {
    const std::vector<uint8_t> s = fastpath::MixedBytes(2000);
    for (bool spans : {false, true}) {
      for (int32_t start : {0, 1, 15, 16, 17, 63, 64, 65}) {
        for (size_t n : fastpath::ChunkLengths(16, 1900 - 65)) {
          Pair p = MakePair(s, {true, spans, 0, 0, zero}, 0, 0);
          p.fast->cur = p.plain->cur = start;
          const int32_t end = start + static_cast<int32_t>(n);
          ASSERT_EQ(rlmgrab::FastPassOver(*p.fast, end), n > 0) << n;
          rlmgrab::PassOverByRule(*p.plain, end);
          ExpectSame(p, "zero " + std::to_string(zero) + " start " + std::to_string(start) + " n " + std::to_string(n));
        }
      }
    }
  }
  // Beyond the stream, or with a pause that is no whole number, the fast path declines.
  const std::vector<uint8_t> s(100, 40);
  Pair p = MakePair(s, {true, false, 0, 0, 2550}, 0, 0);
  EXPECT_FALSE(rlmgrab::FastPassOver(*p.fast, 101));
  p.fast->pause = 0.5;
  EXPECT_FALSE(rlmgrab::FastPassOver(*p.fast, 50));
}

TEST(FastPathTurbo, ByteRunReadsByteByByte) {
  int fast_bytes[2] = {0, 0};
  for (const Row& r : Rows()) {
    const int32_t rate = r.enc % 2 ? 44100 : 35000;
    for (size_t len : Lengths(r.tap)) {
      const std::vector<uint8_t> s = StreamBytes(r, len, rate);
      Pair p = MakePair(s, r, rate, static_cast<uint32_t>(len) + 7);
      // Now and then the record is all but full.
      if (len % 7 == 0) p.fast->pos = p.plain->pos = rlmgrab::kDataSize - static_cast<int32_t>(len % 23);
      for (int step = 0; p.fast->dataleft; ++step) {
        const std::string where = Where(r, len, step);
        if (Random()() % 4 == 0) {
          if (!Shift(p)) break;
          continue;
        }
        const BitWaves& b = LoaderBits()[Random()() % 3 ? r.enc : Random()() % LoaderBits().size()];
        SetBits(p, b);
        p.fast->overflow = p.plain->overflow = 0;
        const int32_t count = static_cast<int32_t>(Random()() % 2 ? Random()() % 20 : Random()() % 700);
        const bool lengths = Random()() % 2 != 0;
        if (p.fast->pos >= rlmgrab::kDataSize && Random()() % 4 == 0) p.fast->pos = p.plain->pos = 0;
        int32_t len_fast = 77, len_plain = 77;
        double total_fast = 5, total_plain = 5;
        const int32_t n = rlmgrab::FastByteRun(*p.fast, count, b.bit1, &len_fast, r.endian, &total_fast, 0, lengths);
        ASSERT_LE(n, count) << where;
        fast_bytes[r.tap] += n;
        // The plain run reads as many bytes, none of them after a gap.
        for (int32_t i = 0; i < n; ++i) {
          ASSERT_EQ(p.plain->overflow, 0) << where << " byte " << i;
          rlmgrab::ReadRunByteByRule(*p.plain, b.bit0, b.bit1, &len_plain, r.endian, &total_plain, 0);
          ASSERT_TRUE(p.plain->dataleft) << where;
        }
        if (lengths) {
          ASSERT_EQ(len_fast, len_plain) << where;
          ASSERT_EQ(total_fast, total_plain) << where;
        }
        ExpectSame(p, where + " run of " + std::to_string(n));
        // Read at once the run goes as far as the stream allows: a gap, or the end near.
        if (r.tap && n < count && !p.fast->overflow) {
          ASSERT_LT(p.fast->rawlen - p.fast->cur, 8) << where;
        }
        // The rest of the run, byte by byte on both.
        for (int32_t i = n; i < count && !p.fast->overflow; ++i) {
          rlmgrab::ReadRunByteByRule(*p.fast, b.bit0, b.bit1, &len_fast, r.endian, &total_fast, 0);
          rlmgrab::ReadRunByteByRule(*p.plain, b.bit0, b.bit1, &len_plain, r.endian, &total_plain, 0);
          if (!p.fast->dataleft) break;
        }
        ExpectSame(p, where + " rest");
      }
    }
  }
  EXPECT_GT(fast_bytes[1], 20000);
  EXPECT_GT(fast_bytes[0], 3000);
}

// The slide over VOC waves (whole and in mapped pieces), and over TAP pulse bytes read with
// additional bits: it stops only where the plain slide finds a lead-in byte or near the end.
TEST(FastPathTurbo, SlideOverWavesStepsAsTheRule) {
  int slid = 0, found = 0;
  for (const Row& r : Rows()) {
    const int32_t rate = r.enc % 2 ? 44100 : 35000;
    for (int32_t addbit : {0, 1, 2}) {
      if (r.tap && addbit == 0) continue;  // the pulse-byte masks' path, tested above
      for (size_t len : Lengths(r.tap)) {
        if (len % 3 != static_cast<size_t>(addbit) % 3 && len < 1000) continue;
        const std::vector<uint8_t> s = StreamBytes(r, len, rate);
        Pair p = MakePair(s, r, rate, static_cast<uint32_t>(len) + 3);
        const uint8_t pilot = kPilot[r.endian];
        for (int step = 0; p.fast->dataleft; ++step) {
          const std::string where = Where(r, len, step) + " addbit " + std::to_string(addbit);
          const BitWaves& b = LoaderBits()[Random()() % 4 ? r.enc : Random()() % LoaderBits().size()];
          SetBits(p, b);
          p.fast->overflow = p.plain->overflow = 0;
          if (Random()() % 16 == 0) p.fast->pause = p.plain->pause = 0.5;  // no exact sums: plain adds
          const bool whole = p.fast->pause == static_cast<double>(static_cast<int64_t>(p.fast->pause));
          const int32_t from = p.fast->cur;
          rlmgrab::FastSlide(*p.fast, pilot, b.bit1, r.endian, addbit);
          const int32_t to = p.fast->cur;
          int32_t waves = 0;
          while (p.plain->cur < to) {
            ASSERT_EQ(rlmgrab::SlideStepByRule(*p.plain, pilot, b.bit0, b.bit1, r.endian, addbit), SlideStep::kMovedOn) << where;
            ++waves;
          }
          slid += waves;
          ExpectSame(p, where + " slide");
          if (waves > 0 && addbit > 0) {
            ASSERT_EQ(p.fast->addbit_value, p.plain->addbit_value) << where;
          }
          const SlideStep taken = rlmgrab::SlideStepByRule(*p.fast, pilot, b.bit0, b.bit1, r.endian, addbit);
          ASSERT_EQ(rlmgrab::SlideStepByRule(*p.plain, pilot, b.bit0, b.bit1, r.endian, addbit), taken) << where;
          const bool stop = taken != SlideStep::kMovedOn;
          ExpectSame(p, where + " slide step");
          // Where it went on and 64 waves were left, the fast path stopped only at a lead-in.
          if (whole && to > from && !stop && p.fast->dataleft && r.tap && p.fast->rawlen - to >= 64) {
            ADD_FAILURE() << where << " stopped at " << to << " without a lead-in";
          }
          if (stop && p.fast->dataleft) ++found;
          // Now and then a shift of phase, as after a rejected lead-in.
          if (Random()() % 3 == 0 && !Shift(p)) break;
        }
      }
    }
  }
  EXPECT_GT(slid, 100000);
  EXPECT_GT(found, 1000);
}
