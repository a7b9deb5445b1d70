// The signal of an image's C64 blocks (ROM and turbo type): pulses of two half waves, bytes
// with check bits and markers or additional bits, the split pause; fast, and by the rule.
#pragma once

#include <cstdint>

#include "rlmdeck/pulse_engine.h"
#include "shared/sound/output_stage.h"

namespace rlmdeck {

// One C64 pulse: `len` samples at the current level, `len` at the other; the level ends where
// it started. len 0 emits nothing.
void PlayC64SB(OutputStage& out, int len);

// One byte of a C64 ROM type block: its `e.bitcount` data bits in the block's bit order, each
// as its two pulses (pulses of 0 samples skipped), the check bit unless xortype is 0xFF, then
// the finish-byte pulses (finish 0) or the finish-data pulses (finish 1).
void PlayC64ROMByte(OutputStage& out, PulseEngine& e, uint8_t byte, int finish);

// One byte of a C64 turbo type block: the additional bits before or after its `e.bitcount`
// data bits, every bit one C64 pulse of sb_bit1 or sb_bit0.
void PlayC64TurboByte(OutputStage& out, PulseEngine& e, uint8_t byte);

// Whole signals of the C64 blocks from the T-state fields in `e` (converted in place to
// samples first): ROM type with pilot, syncs, data, trailing tone; turbo type with lead-in,
// data and trailing bytes. Both start low and end with the pause as one long pulse, its first
// half at the current level, so the level is low again afterwards.
void PlayC64ROMBlock(OutputStage& out, PulseEngine& e);
void PlayC64TurboBlock(OutputStage& out, PulseEngine& e);

// The same signals by the rule: every pulse and byte through the one-pulse and one-byte
// generators above, none copied from patterns, the pause's halves through PauseSB.
void PlayC64ROMBlockByRule(OutputStage& out, PulseEngine& e);
void PlayC64TurboBlockByRule(OutputStage& out, PulseEngine& e);

}  // namespace rlmdeck
