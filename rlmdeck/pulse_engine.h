// RLMDECK's pulse engine: T-states to samples, pulses that flip the level, and the signals of
// data, tone, sequence and direct-recording blocks: fast, and by the rule (the *ByRule ones).
#pragma once

#include <cstdint>

#include "shared/sound/output_stage.h"
#include "shared/sound/sample_runs.h"

namespace rlmdeck {

// Z80 clock of the image's pulse lengths.
inline constexpr double kTStatesPerSecond = 3500000.0;

// The engine's working state. The handlers fill it from a block and the generators below read
// and count it down, so it is rewritten by every block; only the level (OutputStage::amp)
// carries over from block to block. Pulse members named sb_* hold sample counts when a
// generator runs (the C64 generators convert their T-state fields in place first).
struct PulseEngine {
  double cycle = 0.0;  // samples per T-state: freq / 3500000.0

  // Spectrum style blocks.
  int pilot = 0;       // pilot (or tone, or sequence) pulses still to emit
  int sb_pilot = 0;    // pilot or tone pulse, samples
  int sb_sync1 = 0;    // sync pulses, samples; 0: no pulse
  int sb_sync2 = 0;
  int sb_bit0 = 0;     // each of the two pulses of a 0 bit (C64 turbo: the one pulse), samples
  int sb_bit1 = 0;     // the same for a 1 bit
  int sb_bit = 0;      // pulse of the bit being emitted
  int sb_pulse = 0;    // direct recording: output samples per recorded sample
  const uint8_t* data = nullptr;  // data bytes of the block; must stay alive while emitting
  int datalen = 0;     // data bytes still to emit
  int datapos = 0;     // index of the current data byte
  uint8_t databyte = 0;
  int bitcount = 0;    // bits of the current byte still to emit
  int lastbyte = 0;    // bits (direct recording: samples) used in the last byte
  int pause = 0;       // ms after the block
  int speed = 0;       // percent of the standard 1-bit pulse, for the listings

  // C64 ROM type blocks (pulse values are half waves).
  int sb_bit0_f = 0, sb_bit0_s = 0;
  int sb_bit1_f = 0, sb_bit1_s = 0;
  int xortype = 0xFF;  // 0xFF: no check bit; otherwise the check bit's start value
  int xorvalue = 0;
  int sb_finishbyte_f = 0, sb_finishbyte_s = 0;
  int sb_finishdata_f = 0, sb_finishdata_s = 0;
  int sb_trailing = 0;  // ROM: trailing tone pulse; turbo: trailing byte value (never converted)
  int trailing = 0;     // trailing pulses (ROM) or bytes (turbo)
  int endian = 0;       // 0: least significant bit first; otherwise most significant first

  // C64 turbo type blocks.
  uint8_t add_bit = 0;  // additional bits: count in bits 0-1, after the byte if bit 2, value bit 3
  int num_lead_in = 0;
  uint8_t lead_in_byte = 0;

  // Direct recordings into a file: the samples of every byte value at `direct_pulse` samples
  // a bit (direct_pulse 0: none made yet), kept from block to block.
  SamplePatterns direct_bytes;
  int direct_pulse = 0;
  int direct_upside_down = 0;
};

// The samples of all 256 values of a whole data byte of a block, made once by the block's own
// byte generator, for blocks whose bytes leave the level where they found it (SamplePatterns).
// The engine fields a byte leaves behind are kept too, so that a copied byte leaves the engine
// as its generator would.
struct BytePatterns {
  // Data bytes from which a block's bytes are copied from patterns rather than generated.
  static constexpr int kLeastBytes = 512;

  struct After {
    int sb_bit, xorvalue, bitcount;
    uint8_t databyte;
  };
  SamplePatterns samples;
  After after[256] = {};

  // Makes the patterns with `gen(recorder, value)`, which must generate one whole byte of that
  // value, starting at level `amp`. Returns false (patterns unusable) as SamplePatterns::Build.
  template <class Gen>
  bool Build(const OutputStage& out, int amp, PulseEngine& e, Gen gen) {
    return samples.Build(out, amp, gen, [this, &e](uint8_t v) {
      after[v] = {e.sb_bit, e.xorvalue, e.bitcount, e.databyte};
    });
  }
  // Copies the samples of a byte of value `v` through `w` and leaves the engine as the byte's
  // generator would; false (nothing done) when they do not fit the buffer short of full.
  bool Copy(SampleRunWriter& w, PulseEngine& e, uint8_t v) const {
    if (!w.Copy(samples, v)) return false;
    e.sb_bit = after[v].sb_bit;
    e.xorvalue = after[v].xorvalue;
    e.bitcount = after[v].bitcount;
    e.databyte = after[v].databyte;
    return true;
  }
};

// The data bytes of a block through `w`, from e.datapos 0 on, each made by `byte(sink, value,
// last)` with e.bitcount set (8, or `lastbyte` for the last byte), where `sink` is `w` or a
// SampleRecorder. Into a file, every byte but the last of a long block is copied from the
// samples its value makes (BytePatterns) when the bytes leave the level where they found it.
template <class Byte>
void PlayDataBytes(const OutputStage& out, SampleRunWriter& w, PulseEngine& e, Byte byte) {
  BytePatterns patterns;
  const bool copy = out.voc && e.datalen >= BytePatterns::kLeastBytes &&
                    patterns.Build(out, w.amp, e, [&e, &byte](SampleRecorder& rec, uint8_t v) {
                      e.bitcount = 8;
                      byte(rec, v, false);
                    });
  for (e.datapos = 0; e.datalen > 0; ++e.datapos, --e.datalen) {
    e.bitcount = e.datalen == 1 ? e.lastbyte : 8;
    if (copy && e.datalen > 1 && patterns.Copy(w, e, e.data[e.datapos])) continue;
    byte(w, e.data[e.datapos], e.datalen == 1);
  }
}

// PlayDataBytes' rule: every data byte of the block, from e.datapos 0 on, made by `byte(value,
// last)` with e.bitcount set (8, or `lastbyte` for the last byte), none copied.
template <class Byte>
void PlayEachDataByte(PulseEngine& e, Byte byte) {
  for (e.datapos = 0; e.datalen > 0; ++e.datapos, --e.datalen) {
    e.bitcount = e.datalen == 1 ? e.lastbyte : 8;
    byte(e.data[e.datapos], e.datalen == 1);
  }
}

// Samples for `n` T-states: n * cycle + 0.5, truncated. Each pulse is converted on its own.
int ConvSB(double cycle, int n);

// One pulse, the rule of SampleRunWriter::Pulse: `len` samples at the current level through
// PlaySB, then the level flips (also for len 0).
void PlayPulse(OutputStage& out, int len);

// Signal of a data block (ids 0x10, 0x11, 0x14) from the engine state: pilot, sync pulses
// (a sync of 0 samples is skipped without flipping the level), the bits of every byte from the
// most significant one (two pulses each, 8 per byte, `lastbyte` in the last, 0 bits past the
// eighth), then the pause: its first ms at the current level, the rest low.
void PlayDataBlock(OutputStage& out, PulseEngine& e);
// The same signal by the rule: every pulse through PlayPulse, every pause through PauseSB.
void PlayDataBlockByRule(OutputStage& out, PulseEngine& e);

// `e.pilot` pulses of `e.sb_pilot` samples (pure tone). No pause.
void PlayPureTone(OutputStage& out, PulseEngine& e);

// The `count` 16-bit T-state lengths at `lengths`, each converted and emitted as one pulse.
void PlayPulseSequence(OutputStage& out, PulseEngine& e, const uint8_t* lengths, int count);

// Direct recording: every data bit (most significant first, `lastbyte` in the last byte) sets
// the level (1 high, 0 low) for `e.sb_pulse` samples; then the level is low and the whole pause
// follows at it. The caller sets sb_pulse (at least 1).
void PlayDirectRecording(OutputStage& out, PulseEngine& e);
// The same signal by the rule: every bit through PlaySB, the pause through PauseSB.
void PlayDirectRecordingByRule(OutputStage& out, PulseEngine& e);

}  // namespace rlmdeck
