// Turbo loader decoding: the bit, byte, lead-in and byte-run machinery every turbo loader
// shares (its plain rules: the *ByRule functions; fast paths: turbo_fast.h), and simple loaders.
#pragma once

#include <cstdint>
#include <string>

#include "rlmgrab/grab_state.h"
#include "rlmgrab/loader_table.h"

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
// The data bits go through FastTurboByte where it can read them, else by the rule.
uint8_t GetTurboTapeByte(Grab& g, int32_t bit0, int32_t bit1, int32_t* len, int32_t endian,
                         int32_t lookover, int32_t addbit);

// The byte's rule: GetTurboTapeByte with every bit read wave by wave (a wave above g.bittresh
// is a 1 bit, one above 2 * bit1 a gap), the same result and stream.
uint8_t ReadTurboByteByRule(Grab& g, int32_t bit0, int32_t bit1, int32_t* len, int32_t endian,
                            int32_t lookover, int32_t addbit);

// What one step of GetTurboTapePilot's slide to a lead-in found.
enum class SlideStep {
  kMovedOn,      // no lead-in byte: the stream moved on one wave from the byte's start
  kLeadIn,       // the lead-in byte (its last additional bit 1): the stream stands after it
  kEnded,        // the stream ended inside the byte
  kEndedMoving,  // the wave moved on by ended the stream
};

// One step of the slide, the rule: reads the byte at g.cur with ReadTurboByteByRule (lookover
// 0); unless it is the lead-in byte `pilotbyte` or the stream ends, the stream goes back to
// where the byte began and moves on by one wave, added to g.pause. g.bittresh must be set.
SlideStep SlideStepByRule(Grab& g, uint8_t pilotbyte, int32_t bit0, int32_t bit1, int32_t endian,
                          int32_t addbit);

// Searches a lead-in of `pilotbyte` followed by `syncbyte`, sliding one wave at a time.
// Returns 1 when at least `min` lead-in bytes preceded the sync byte (g.pilot = their number;
// the stream stands after the sync byte). Passed-over signal is added to g.pause.
int GetTurboTapePilot(Grab& g, uint8_t pilotbyte, uint8_t syncbyte, int32_t bit0, int32_t bit1,
                      int32_t endian, int32_t addbit, int32_t min);

// Passes over the waves from g.cur to the stream index `end` (not beyond the stream's end) as
// gap, adding them to g.pause: at once where FastPassOver can, else by the rule.
void PassOver(Grab& g, int32_t end);

// PassOver's rule: the waves one by one, each added to g.pause.
void PassOverByRule(Grab& g, int32_t end);

// Reads up to `count` bytes into data at pos, stopping after a gap; adds their waves to
// *total. Returns the number of bytes read (a byte cut off by the end of the stream is stored
// but not counted). len and total may be null when not wanted (with both null, whole bytes are
// read many at a time).
int32_t GetNumberOfTurboTapeBytes(Grab& g, int32_t count, int32_t bit0, int32_t bit1,
                                  int32_t* len, int32_t endian, double* total, int32_t addbit);

// One byte of that run, the rule: read by ReadTurboByteByRule with lookover 1, stored, kept in
// g.run_byte and g.run_sum, its waves (*len) added to *total. g.bittresh must be set.
void ReadRunByteByRule(Grab& g, int32_t bit0, int32_t bit1, int32_t* len, int32_t endian,
                       double* total, int32_t addbit);

// The data decoders: 1 when a block was decoded into the record.
int GetStandardTurboTapeData(Grab& g);
int Get180Data(Grab& g);
int Get720Data(Grab& g);
int GetAceData(Grab& g);
int GetErebusData(Grab& g);
int GetKettleData(Grab& g, int32_t tick_0, int32_t tick_1);
int GetZoidsData(Grab& g);

// The steps of the rows (see Loader). Standard Turbo Tape: a header block (id not 0) shows its
// name, a data block its checksum.
BlockLine SttLine(const Grab& g, const Loader& l);
// Zoids: selecting it also selects 180, whose blocks follow its one block on a tape. /auto
// ranks a Zoids reading behind a Standard Turbo Tape header with a name of text that it
// overlaps: a Zoids reading takes such a header whole, to the byte (a Zoids block whose bytes
// read as a header with a name of no text stays a Zoids block).
void SelectZoids(GrabSettings& s, int32_t value);
bool ZoidsYieldsTo(const Found& other);

// The good or the bad mark of the XOR rule: XOR of data[start .. pos-2] against data[pos-1].
std::string GetCheckSum(const Grab& g, int32_t start);
// The good or the bad checksum mark, as the console shows it.
std::string CheckMark(const Grab& g, bool good);

}  // namespace rlmgrab
