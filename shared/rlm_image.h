// The RLM tape image: header acceptance, the block catalogue with its body-length rule, and the
// block scan that every reader of an image (the player, the TAP flattener) shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Size of the file header; the block area starts right after it.
inline constexpr size_t kRlmHeaderSize = 10;

// Result of BlockBodyLength for a block whose length fields or body reach past the area.
inline constexpr uint64_t kBlockRunsPastEnd = UINT64_MAX;

// True for every id of the block catalogue; false for ids that are only stepped over by their
// leading 32-bit length (0x29, 0x18, ...).
bool IsKnownBlockId(int id);

// Name of a block id as the full report prints it ("Standard Loading Data", ..., "Unknown Block").
// Id 0x20 gives "Pause (Silence)"; the caller picks "Stop the Tape Command" for a pause of 0.
const char* BlockName(int id);

// Length of the body (the bytes after the id byte) of the block whose id byte is at area[pos],
// by the catalogue's rule, computed without overflow. Returns kBlockRunsPastEnd when the fields
// the rule reads, or the body itself, do not lie wholly inside the `len` bytes of `area`.
// `pos` must be below `len`.
uint64_t BlockBodyLength(const uint8_t* area, size_t len, size_t pos);

// Revision of an accepted image.
struct RlmRevision {
  int major = 0;
  int minor = 0;
};

// Applies the header acceptance to the first bytes of an image file (`len` of them at `file`).
// A file shorter than the header, or whose first 7 bytes are not "Rilmar!", ends the run with
// Error(wrong_magic). Otherwise writes "\nRilmar file revision %d.%02d\n" through `print`, ends
// the run for a development version (major 0), and writes the block warning (major above 1) or
// the data warning (1.14 and later) through `print`. `warnings` receives how many warnings were
// written (0 or 1); each is two lines of output.
RlmRevision AcceptRlmHeader(const uint8_t* file, size_t len, const std::string& wrong_magic,
                            const std::function<void(const std::string&)>& print, int* warnings);

// Blocks found in a block area.
struct BlockScan {
  std::vector<size_t> block;  // offset in the area of the id byte of every whole block
  bool not_rec = false;       // a whole block of an id outside the catalogue was met
  bool cut = false;           // the block after the last whole one runs past the end of the area
};

// Steps through the `len` bytes of `area` from offset 0 by the catalogue's length rule. A block
// whose body runs past the end is not taken: the scan stops there and sets `cut` (the number of
// that block is block.size() + 1).
BlockScan ScanBlocks(const uint8_t* area, size_t len);

// The warning text for a cut scan, naming the block (without the "-- Warning: " prefix).
std::string CutBlockWarning(size_t block_number);
