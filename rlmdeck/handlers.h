// The block handlers the walk dispatches to by the block's family in the catalogue. Each runs
// with d.id, d.data (the body) and d.body_len set, after the walk has printed the block's prefix.
#pragma once

#include "rlmdeck/deck.h"

namespace rlmdeck {

// Data blocks 0x10 to 0x15. For 0x10, 0x11 and 0x14 the handler reads the block and prints its
// extensive entry in mode kFullInfo; in the other modes the walk then calls GenerateDataBlock,
// which prints the summary line (when d.draw is set) and, in mode kPlay only, emits the signal.
// 0x12, 0x13 and 0x15 print and emit everything themselves.
void DataBlock(Deck& d);

// C64 blocks 0x16 and 0x17: reading, identification and the extensive entry; in the other modes
// the walk then calls GenerateC64Block, which prints the summary line (when d.draw is set) and,
// in mode kPlay only, emits the signal.
void C64Block(Deck& d);

// Flow-control blocks 0x20 to 0x28 and 0x2A. A handler that moves the walk sets d.curr to one
// less than the index of the block to go to.
void FlowBlock(Deck& d);

// The common tail of the walk, outside mode kFullInfo: for ids 0x10, 0x11 and 0x14, and for 0x16
// and 0x17, after their handler has read the block.
void GenerateDataBlock(Deck& d);
void GenerateC64Block(Deck& d);

// Descriptive blocks 0x30 to 0x35, 0x40 and 0x5A: their lines, and the machine flags of 0x33.
void DescriptiveBlock(Deck& d);

// A block of an id outside the catalogue: "    Unknown block %02X !\n" as its short line, or
// its extensive entry in mode kFullInfo. No sound.
void UnknownBlock(Deck& d);

}  // namespace rlmdeck
