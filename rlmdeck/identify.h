// Names what a data block holds, as the target machine's loader would see it: ZX Spectrum, SAM
// Coupe and Amstrad CPC headers, C64 ROM loader and Standard Turbo Tape headers and data blocks.
#pragma once

#include <cstdint>
#include <string>

#include "rlmdeck/deck.h"
#include "shared/formats/c64_blocks.h"

namespace rlmdeck {

// Forms of a name field.
inline constexpr int kShortForm = 0;  // 24 characters, for the summary lines
inline constexpr int kLongForm = 1;   // for the first line of an extensive entry

// Name field of a block 0x10 or 0x11 with `len` data bytes at `temp` (the flag byte first),
// by the CPC rule when d.cpc is set, else the SAM rule when d.sam is set, else the ZX Spectrum
// rule. Only the `len` bytes at `temp` are read; a block without data bytes is headerless.
std::string Identify(const Deck& d, int len, const uint8_t* temp, int type);

// Name field and 13-character loader field of a C64 block.
struct C64Identity {
  std::string name;
  std::string loader;  // "C64 ROM Data ", "C64 Turbo    " or "C64 Data     "
};

// Identification of a block 0x16 from its timings in `f`, with `pos` data bytes at `data`.
// Only those `pos` bytes are read: pass at most f.data_avail.
C64Identity IdentifyC64ROM(const C64RomFields& f, int32_t pos, const uint8_t* data, int type);

// Identification of a block 0x17, as IdentifyC64ROM.
C64Identity IdentifyC64Turbo(const C64TurboFields& f, int32_t pos, const uint8_t* data, int type);

// The 16 cleaned name characters of a C64 ROM loader header (data bytes 14 to 29) and of a
// Standard Turbo Tape header (bytes 15 to 30): 0x20 to 0x7D are kept, others become blanks.
// `data` must hold 30 or 31 bytes.
std::string GetC64ROMName(const uint8_t* data);
std::string GetC64StandardTurboTapeName(const uint8_t* data);

// The checksum line of the extensive entries of data blocks:
// "              CheckSum: %5d ($%02X) - %s\n" with the last of the `len` bytes and the verdict
// of GetCheckSum. `len` must be at least 1.
std::string CheckSumLine(const uint8_t* data, int len);

}  // namespace rlmdeck
