// The RLM tape image: header acceptance, the block catalogue with its body-length rule, and the
// block scan that every reader of an image (the player, the TAP flattener) shares.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The first bytes of every image: the text "Rilmar!" and the end-of-text byte 0x1A written after
// it. A reader compares only the text (kRlmMagicText) and ignores the byte after it.
inline constexpr std::string_view kRlmMagic{"Rilmar!\x1A", 8};
inline constexpr std::string_view kRlmMagicText = kRlmMagic.substr(0, 7);

// Size of the file header (the magic, then the major and the minor revision byte); the block
// area starts right after it.
inline constexpr size_t kRlmHeaderSize = 10;

// Result of BlockBodyLength for a block whose length fields or body reach past the area.
inline constexpr uint64_t kBlockRunsPastEnd = UINT64_MAX;

// The family of a block id: which kind of handler a reader gives the block to.
enum class BlockFamily : uint8_t {
  kZxBytes,      // data bytes sent as bit pulses (0x10 standard, 0x11 custom, 0x14 pure data)
  kZxPulses,     // pulses given as they are (0x12 tone, 0x13 sequence, 0x15 direct recording)
  kC64,          // the C64 ROM and turbo blocks (0x16, 0x17)
  kFlow,         // pause, groups, jumps, loops, calls, selection, stop in 48k mode
  kDescriptive,  // texts, archive, hardware and emulation info, custom info, snapshot, merge
  kUnknown,      // an id outside the catalogue
};

// What the C64 TAP flattener makes of a block.
enum class TapForm : uint8_t {
  kConverted,       // written as TAP pulse bytes: the C64 blocks and the pause
  kZxData,          // a ZX Spectrum signal, which a C64 TAP file cannot hold
  kNotImplemented,  // shapes the tape (jumps, loops, calls, selection, snapshot), not converted
  kSkipped,         // holds no signal: groups, the 48k stop, texts and infos
  kUnknown,         // an id outside the catalogue
};

// How the body length of a block is read: `fixed` bytes plus `scale` times the little-endian
// field of `size` bytes at offset `at` of the body (size 0: no field, the body is `fixed` bytes).
struct BodyLengthRule {
  uint8_t fixed = 0;
  uint8_t at = 0;
  uint8_t size = 0;
  uint8_t scale = 0;
};

// One entry of the block catalogue.
struct BlockKind {
  uint8_t id = 0;         // 0 in the entry of the ids outside the catalogue
  std::string_view name;  // as the full report prints it; 0x20 is "Stop the Tape Command" at 0 ms
  BlockFamily family = BlockFamily::kUnknown;
  TapForm tap = TapForm::kUnknown;
  BodyLengthRule length;
};

// The catalogue entry of every id, read through BlockKindOf (kept here so that the lookup of
// the scan and the walks is inlined; the catalogue itself is in rlm_image.cpp).
extern const std::array<const BlockKind*, 256> kBlockKindById;

// The catalogue entry of `id`; for an id outside the catalogue (0x29, 0x18, ...) the entry
// "Unknown Block", whose body is stepped over by its leading 32-bit length. The entry is static.
inline const BlockKind& BlockKindOf(uint8_t id) { return *kBlockKindById[id]; }

// True for every id of the block catalogue; false for ids that are only stepped over by their
// leading 32-bit length.
inline bool IsKnownBlockId(uint8_t id) { return BlockKindOf(id).family != BlockFamily::kUnknown; }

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
