// rlmdeck's generator fast paths against their rules (the *ByRule generators): the direct
// recording's byte table and 64-bit words, and the byte patterns of data and C64 blocks.
#include <gtest/gtest.h>

#include <vector>

#include "rlmdeck/c64_synth.h"
#include "rlmdeck/pulse_engine.h"
#include "shared/run/console_text.h"
#include "support/fast_path_inputs.h"
#include "support/plain_output.h"

using fastpath::MixedBytes;
using fastpath::RenderVoc;
using fastpath::SameBytes;
using fastpath::StageSettings;
using rlmdeck::PulseEngine;

namespace {

const StageSettings kStages[] = {{44100, 65535, 0}, {44100, 65535, 1}, {22050, 100, 0}, {48000, 9, 1},
                                 {44100, 1000, 0}};

// The engine fields a block leaves behind, after the samples.
std::string Fields(const PulseEngine& e) {
  return Format(" datapos %d datalen %d databyte %d bitcount %d sb_bit %d xorvalue %d", e.datapos, e.datalen,
                e.databyte, e.bitcount, e.sb_bit, e.xorvalue);
}

// Data with every byte value, edge and asymmetric bytes, and random ones.
std::vector<uint8_t> BlockData(size_t n) {
  std::vector<uint8_t> d = MixedBytes(n);
  for (size_t i = 0; i < n && i < 256; ++i) d[(i * 7) % n] = static_cast<uint8_t>(i);
  return d;
}

// Renders `e` through `fast` and through `plain` (each on its own copy) and compares the
// files and the fields left behind.
template <class Fast, class Plain>
::testing::AssertionResult SameSignal(const StageSettings& st, const PulseEngine& e, Fast fast, Plain plain) {
  PulseEngine a = e, b = e;
  a.cycle = b.cycle = st.freq / rlmdeck::kTStatesPerSecond;
  // The fields are read once the rendering has run.
  std::string f = RenderVoc(st, [&](OutputStage& out) { fast(out, a); });
  f += Fields(a);
  std::string p = RenderVoc(st, [&](OutputStage& out) { plain(out, b); });
  p += Fields(b);
  return SameBytes(f, p);
}

const size_t kDataLengths[] = {1, 2, 7, 8, 9, 15, 16, 17, 63, 64, 65, 255, 256, 257, 511, 512, 513, 1025, 16385};

}  // namespace

TEST(FastPathPulseEngine, DirectRecordingIsItsBitsOneByOne) {
  for (const StageSettings& st : kStages) {
    for (size_t n : kDataLengths) {
      const std::vector<uint8_t> data = BlockData(n);
      for (int sb_pulse : {1, 2, 3}) {
        for (int lastbyte : {0, 1, 7, 8}) {
          PulseEngine e;
          e.data = data.data();
          e.datalen = static_cast<int>(n);
          e.sb_pulse = sb_pulse;
          e.lastbyte = lastbyte;
          e.pause = lastbyte == 1 ? 0 : 3;
          ASSERT_TRUE(SameSignal(st, e, rlmdeck::PlayDirectRecording, rlmdeck::PlayDirectRecordingByRule))
              << n << " bytes, " << sb_pulse << " samples a bit, last byte " << lastbyte << " bits, buffer "
              << st.vocbuflen << " upside down " << st.upside_down;
        }
      }
    }
  }
}

TEST(FastPathPulseEngine, DirectRecordingsInARowKeepTheirOwnPulse) {
  // One engine for the whole run: the samples kept from the block before must never serve a
  // block of another pulse, up to the longest byte copied whole (8 samples a bit) and past it.
  const std::vector<uint8_t> data = BlockData(1025);
  for (const StageSettings& st : kStages) {
    auto blocks = [&](OutputStage& out, void (*play)(OutputStage&, PulseEngine&)) {
      PulseEngine e;
      for (int sb_pulse : {1, 2, 1, 8, 9, 8, 1}) {
        e.data = data.data();
        e.datalen = static_cast<int>(data.size());
        e.sb_pulse = sb_pulse;
        e.lastbyte = 5;
        e.pause = 1;
        play(out, e);
      }
    };
    const std::string fast = RenderVoc(st, [&](OutputStage& out) { blocks(out, rlmdeck::PlayDirectRecording); });
    const std::string plain = RenderVoc(st, [&](OutputStage& out) { blocks(out, rlmdeck::PlayDirectRecordingByRule); });
    ASSERT_TRUE(SameBytes(fast, plain)) << "buffer " << st.vocbuflen << " upside down " << st.upside_down;
  }
}

TEST(FastPathPulseEngine, BytePatternsAreTheBytesGenerated) {
  struct Block {
    const char* name;
    void (*fast)(OutputStage&, PulseEngine&);
    void (*plain)(OutputStage&, PulseEngine&);
  };
  const Block blocks[] = {{"data", rlmdeck::PlayDataBlock, rlmdeck::PlayDataBlockByRule},
                          {"C64 ROM", rlmdeck::PlayC64ROMBlock, rlmdeck::PlayC64ROMBlockByRule},
                          {"C64 turbo", rlmdeck::PlayC64TurboBlock, rlmdeck::PlayC64TurboBlockByRule}};
  for (const StageSettings& st : kStages) {
    for (size_t n : {size_t{1}, size_t{511}, size_t{512}, size_t{513}, size_t{1537}, size_t{16385}}) {
      const std::vector<uint8_t> data = BlockData(n);
      for (const Block& b : blocks) {
        for (int variant = 0; variant < 4; ++variant) {
          PulseEngine e;
          e.data = data.data();
          e.datalen = static_cast<int>(n);
          // A last byte of no bits leaves the fields of the byte before it, copied or not.
          e.lastbyte = variant == 1 ? 3 : variant == 2 ? 0 : 8;
          e.pause = variant == 2 ? 0 : 7;
          e.endian = variant % 2;
          if (b.fast == rlmdeck::PlayDataBlock) {
            // Sample counts: the data block takes them as they are.
            e.pilot = 5;
            e.sb_pilot = 30;
            e.sb_sync1 = variant == 3 ? 0 : 9;
            e.sb_sync2 = 11;
            e.sb_bit0 = variant == 3 ? 1 : 10;
            e.sb_bit1 = variant == 3 ? 64 : 21;
          } else if (b.fast == rlmdeck::PlayC64ROMBlock) {
            e.pilot = 20;
            e.sb_pilot = 1232;
            e.sb_bit0_f = 1232, e.sb_bit0_s = 1688;
            e.sb_bit1_f = 1688, e.sb_bit1_s = 1232;
            e.sb_finishbyte_f = 2400, e.sb_finishbyte_s = 1688;
            e.sb_finishdata_f = 2400, e.sb_finishdata_s = variant == 3 ? 0 : 1232;
            e.xortype = variant == 2 ? 0xFF : 1;
            e.trailing = 4;
            e.sb_trailing = 1232;
          } else {
            e.sb_bit0 = 1190, e.sb_bit1 = variant == 3 ? 4000 : 1700;
            e.num_lead_in = 3;
            e.lead_in_byte = 0x02;
            e.add_bit = static_cast<uint8_t>(variant == 0 ? 0 : variant == 1 ? 0x01 : variant == 2 ? 0x0E : 0x0B);
            e.trailing = 2;
            e.sb_trailing = 0xC1;
          }
          ASSERT_TRUE(SameSignal(st, e, b.fast, b.plain))
              << b.name << " block of " << n << " bytes, variant " << variant << ", buffer " << st.vocbuflen
              << " upside down " << st.upside_down;
        }
      }
    }
  }
}
