/*
 * Checks the header of a tape image and splits its block area into blocks by a table of length
 * rules. ScanBlocks asks BlockBodyLength for each body in turn, which looks up the id's rule and
 * reads the length field through ReadField. The block functions take offsets relative to the block
 * area, not the file, so a caller moves past the header first.
 */
#include "shared/rlm_image.h"

#include <cstring>

#include "shared/console_text.h"
#include "shared/error.h"

namespace {

const char kMagic[7] = {'R', 'i', 'l', 'm', 'a', 'r', '!'};

// How a body length follows from its fields: fixed + scale * (the `size`-byte field at `at`).
struct LengthRule {
  uint32_t fixed;
  uint32_t at;
  uint32_t size;  // 0: no field, the body is `fixed` bytes
  uint32_t scale;
};

// Wherever a rule has a field, that field ends exactly at `fixed`, so the fixed part covers it and
// the scaled value counts only what follows. For 0x13 a count byte of 5 gives 1 + 2 * 5 = 11
// bytes.
LengthRule RuleFor(int id) {
  switch (id) {
    case 0x10: return {4, 2, 2, 1};
    case 0x11: return {18, 15, 3, 1};
    case 0x12: return {4, 0, 0, 0};
    case 0x13: return {1, 0, 1, 2};
    case 0x14: return {10, 7, 3, 1};
    case 0x15: return {8, 5, 3, 1};
    case 0x16:
    case 0x17: return {4, 0, 4, 1};
    case 0x20: return {2, 0, 0, 0};
    case 0x21: return {1, 0, 1, 1};
    case 0x22: return {0, 0, 0, 0};
    case 0x23: return {2, 0, 0, 0};
    case 0x24: return {2, 0, 0, 0};
    case 0x25: return {0, 0, 0, 0};
    case 0x26: return {2, 0, 2, 2};
    case 0x27: return {0, 0, 0, 0};
    case 0x28: return {2, 0, 2, 1};
    case 0x2A: return {4, 0, 0, 0};
    case 0x30: return {1, 0, 1, 1};
    case 0x31: return {2, 1, 1, 1};
    case 0x32: return {2, 0, 2, 1};
    case 0x33: return {1, 0, 1, 3};
    case 0x34: return {8, 0, 0, 0};
    case 0x35: return {20, 16, 4, 1};
    case 0x40: return {4, 1, 3, 1};
    case 0x5A: return {9, 0, 0, 0};
    // An id without a case is stepped over by a leading 32-bit length that does not count its own
    // 4 bytes.
    default: return {4, 0, 4, 1};
  }
}

// Reads the lowest byte first: the bytes 0x13 0x00 give 19. Going byte by byte, it needs no
// alignment.
uint64_t ReadField(const uint8_t* p, uint32_t size) {
  uint64_t v = 0;
  for (uint32_t i = 0; i < size; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

// The ids here must match the cases of RuleFor. The rule alone can't tell them apart, since 0x16
// and 0x17 use the same one as unknown ids.
bool IsKnownBlockId(int id) {
  switch (id) {
    case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15: case 0x16: case 0x17:
    case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27:
    case 0x28: case 0x2A: case 0x30: case 0x31: case 0x32: case 0x33: case 0x34: case 0x35:
    case 0x40: case 0x5A:
      return true;
    default:
      return false;
  }
}

const char* BlockName(int id) {
  switch (id) {
    case 0x10: return "Standard Loading Data";
    case 0x11: return "Custom Loading Data";
    case 0x12: return "Pure Tone";
    case 0x13: return "Sequence of Pulses";
    case 0x14: return "Pure Data";
    case 0x15: return "Direct Recording";
    case 0x16: return "C64 ROM Type Data";
    case 0x17: return "C64 Turbo Tape Type Data";
    case 0x20: return "Pause (Silence)";
    case 0x21: return "Group";
    case 0x22: return "Group End";
    case 0x23: return "Jump Relative";
    case 0x24: return "Loop Start";
    case 0x25: return "Loop End";
    case 0x26: return "Call Sequence";
    case 0x27: return "Return from Call";
    case 0x28: return "Select Block";
    case 0x2A: return "Stop the tape if in 48k mode";
    case 0x30: return "Description";
    case 0x31: return "Message";
    case 0x32: return "Archive Info";
    case 0x33: return "Hardware Info";
    case 0x34: return "Emulation Info";
    case 0x35: return "Custom Info";
    case 0x40: return "Snapshot";
    case 0x5A: return "Merget Tapes";
    default: return "Unknown Block";
  }
}

uint64_t BlockBodyLength(const uint8_t* area, size_t len, size_t pos) {
  const LengthRule rule = RuleFor(area[pos]);
  const uint64_t body_start = static_cast<uint64_t>(pos) + 1;
  const uint64_t available = len - body_start;  // pos < len, so this never wraps
  uint64_t body = rule.fixed;
  if (rule.size != 0) {
    // Checked before ReadField, which has no bounds check of its own.
    if (static_cast<uint64_t>(rule.at) + rule.size > available) return kBlockRunsPastEnd;
    // The 64-bit sum cannot wrap: the largest field is 4 bytes and the largest scale is 3.
    body += rule.scale * ReadField(area + body_start + rule.at, rule.size);
  }
  return body > available ? kBlockRunsPastEnd : body;
}

RlmRevision AcceptRlmHeader(const uint8_t* file, size_t len, const std::string& wrong_magic,
                            const std::function<void(const std::string&)>& print, int* warnings) {
  if (warnings) *warnings = 0;
  // The length test comes first, so neither memcmp nor the reads of bytes 8 and 9 go beyond a
  // short file.
  if (len < kRlmHeaderSize || std::memcmp(file, kMagic, sizeof kMagic) != 0) Error(wrong_magic);
  RlmRevision rev{file[8], file[9]};
  print(Format("\nRilmar file revision %d.%02d\n", rev.major, rev.minor));
  if (rev.major == 0) Error("Development versions of Rilmar format are not supported!");
  // A major above 1 gets only the block warning, whatever its minor; 1.13 passes silently and 1.14
  // gets the data warning.
  if (rev.major > 1) {
    print("\n-- Warning: Some blocks may not be recognised and used!\n");
    if (warnings) *warnings = 1;
  } else if (rev.minor > 13) {
    print("\n-- Warning: Some of the data might not be properly recognised!\n");
    if (warnings) *warnings = 1;
  }
  return rev;
}

BlockScan ScanBlocks(const uint8_t* area, size_t len) {
  BlockScan scan;
  size_t pos = 0;
  while (pos < len) {
    // A body that is returned fits in the area, so `pos` never passes `len`, and the id byte alone
    // moves it on even when the body is empty. The bytes 0x20, two more and 0x22 give blocks at 0
    // and 3.
    uint64_t body = BlockBodyLength(area, len, pos);
    if (body == kBlockRunsPastEnd) {
      scan.cut = true;
      break;
    }
    scan.block.push_back(pos);
    // An unknown block is still listed, so a block's index stays in step with its number in the
    // file.
    if (!IsKnownBlockId(area[pos])) scan.not_rec = true;
    pos += 1 + static_cast<size_t>(body);
  }
  return scan;
}

std::string CutBlockWarning(size_t block_number) {
  return Format("Block %zu runs past the end of the file and is left out!", block_number);
}
