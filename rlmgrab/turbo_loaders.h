// Turbo loader decoding: the bit, byte, lead-in and byte-run machinery every turbo loader
// shares, and the loaders that differ only in constants and header layout.
#pragma once

#include <cstdint>
#include <string>

#include "rlmgrab/grab_state.h"

namespace rlmgrab {

// Nominal whole waves of a 0 bit and a 1 bit of each loader, T-states.
inline constexpr int32_t kSttBit0 = 852, kSttBit1 = 1192;      // Standard Turbo Tape, Zoids
inline constexpr int32_t kFastBit0 = 1022, kFastBit1 = 1846;   // 180, 720, Ace, Erebus
inline constexpr int32_t kKettleBit0 = 768, kKettleBit1 = 1052;
inline constexpr int32_t kRainBit0 = 1534, kRainBit1 = 2018;

// 1 when `wav` is longer than g.bittresh; sets g.overflow when it is longer than 2 * bit1.
int GetTurboTapeBit(Grab& g, int32_t wav, int32_t bit0, int32_t bit1);

// Reads one byte: `addbit` additional bits first (the last one kept in g.addbit_value), then
// 8 data bits (endian 1: most significant first). *len receives the T-states of the data-bit
// waves. With lookover 1 the byte stops reading at a gap (g.overflow). 0 at the stream's end.
uint8_t GetTurboTapeByte(Grab& g, int32_t bit0, int32_t bit1, int32_t* len, int32_t endian,
                         int32_t lookover, int32_t addbit);

// Searches a lead-in of `pilotbyte` followed by `syncbyte`, sliding one wave at a time.
// Returns 1 when at least `min` lead-in bytes preceded the sync byte (g.pilot = their number;
// the stream stands after the sync byte). Passed-over signal is added to g.pause.
int GetTurboTapePilot(Grab& g, uint8_t pilotbyte, uint8_t syncbyte, int32_t bit0, int32_t bit1,
                      int32_t endian, int32_t addbit, int32_t min);

// Passes over the waves from g.cur to the stream index `end` (not beyond the stream's end) as
// gap, adding them to g.pause.
void PassOver(Grab& g, int32_t end);

// Reads up to `count` bytes into data at pos, stopping after a gap; adds their waves to
// *total. Returns the number of bytes read (a byte cut off by the end of the stream is stored
// but not counted). len and total may be null when not wanted (with both null, whole bytes are
// read many at a time).
int32_t GetNumberOfTurboTapeBytes(Grab& g, int32_t count, int32_t bit0, int32_t bit1,
                                  int32_t* len, int32_t endian, double* total, int32_t addbit);

// The data decoders: 1 when a block was decoded into the record.
int GetStandardTurboTapeData(Grab& g);
int Get180Data(Grab& g);
int Get720Data(Grab& g);
int GetAceData(Grab& g);
int GetErebusData(Grab& g);
int GetKettleData(Grab& g, int32_t tick_0, int32_t tick_1);
int GetZoidsData(Grab& g);

// The good or the bad mark of the XOR rule: XOR of data[start .. pos-2] against data[pos-1].
std::string GetCheckSum(const Grab& g, int32_t start);
// The good or the bad checksum mark, as the console shows it.
std::string CheckMark(const Grab& g, bool good);

}  // namespace rlmgrab
