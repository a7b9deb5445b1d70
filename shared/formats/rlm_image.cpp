/*
 * Steps through the block area of an RLM image with two 256-entry tables indexed by id byte, both
 * built at compile time from one catalogue. One table gives the catalogue entry that readers see
 * through BlockKindOf, the other a length function specialised for that entry's rule. ScanBlocks
 * asks BlockBodyLength for the size of each block and moves on by it, so a wrong rule in the
 * catalogue shifts every block found after it. AcceptRlmHeader works apart from the tables and
 * judges only the file's first ten bytes. No state changes between calls.
 */
#include "shared/formats/rlm_image.h"

#include <array>
#include <cstring>
#include <utility>

#include "shared/formats/byte_fields.h"
#include "shared/run/console_text.h"
#include "shared/run/error.h"

namespace {

using F = BlockFamily;
using T = TapForm;

// The block catalogue, one entry per id the suite knows, in the order of the ids.
constexpr BlockKind kCatalogue[] = {
    {.id = 0x10, .name = "Standard Loading Data", .family = F::kZxBytes, .tap = T::kZxData,
     .length = {.fixed = 4, .at = 2, .size = 2, .scale = 1}},
    {.id = 0x11, .name = "Custom Loading Data", .family = F::kZxBytes, .tap = T::kZxData,
     .length = {.fixed = 18, .at = 15, .size = 3, .scale = 1}},
    {.id = 0x12, .name = "Pure Tone", .family = F::kZxPulses, .tap = T::kZxData,
     .length = {.fixed = 4}},
    {.id = 0x13, .name = "Sequence of Pulses", .family = F::kZxPulses, .tap = T::kZxData,
     .length = {.fixed = 1, .at = 0, .size = 1, .scale = 2}},
    {.id = 0x14, .name = "Pure Data", .family = F::kZxBytes, .tap = T::kZxData,
     .length = {.fixed = 10, .at = 7, .size = 3, .scale = 1}},
    {.id = 0x15, .name = "Direct Recording", .family = F::kZxPulses, .tap = T::kZxData,
     .length = {.fixed = 8, .at = 5, .size = 3, .scale = 1}},
    {.id = 0x16, .name = "C64 ROM Type Data", .family = F::kC64, .tap = T::kConverted,
     .length = {.fixed = 4, .at = 0, .size = 4, .scale = 1}},
    {.id = 0x17, .name = "C64 Turbo Tape Type Data", .family = F::kC64, .tap = T::kConverted,
     .length = {.fixed = 4, .at = 0, .size = 4, .scale = 1}},
    {.id = 0x20, .name = "Pause (Silence)", .family = F::kFlow, .tap = T::kConverted,
     .length = {.fixed = 2}},
    {.id = 0x21, .name = "Group", .family = F::kFlow, .tap = T::kSkipped,
     .length = {.fixed = 1, .at = 0, .size = 1, .scale = 1}},
    {.id = 0x22, .name = "Group End", .family = F::kFlow, .tap = T::kSkipped,
     .length = {.fixed = 0}},
    {.id = 0x23, .name = "Jump Relative", .family = F::kFlow, .tap = T::kNotImplemented,
     .length = {.fixed = 2}},
    {.id = 0x24, .name = "Loop Start", .family = F::kFlow, .tap = T::kNotImplemented,
     .length = {.fixed = 2}},
    {.id = 0x25, .name = "Loop End", .family = F::kFlow, .tap = T::kNotImplemented,
     .length = {.fixed = 0}},
    {.id = 0x26, .name = "Call Sequence", .family = F::kFlow, .tap = T::kNotImplemented,
     .length = {.fixed = 2, .at = 0, .size = 2, .scale = 2}},
    {.id = 0x27, .name = "Return from Call", .family = F::kFlow, .tap = T::kNotImplemented,
     .length = {.fixed = 0}},
    {.id = 0x28, .name = "Select Block", .family = F::kFlow, .tap = T::kNotImplemented,
     .length = {.fixed = 2, .at = 0, .size = 2, .scale = 1}},
    {.id = 0x2A, .name = "Stop the tape if in 48k mode", .family = F::kFlow, .tap = T::kSkipped,
     .length = {.fixed = 4}},
    {.id = 0x30, .name = "Description", .family = F::kDescriptive, .tap = T::kSkipped,
     .length = {.fixed = 1, .at = 0, .size = 1, .scale = 1}},
    {.id = 0x31, .name = "Message", .family = F::kDescriptive, .tap = T::kSkipped,
     .length = {.fixed = 2, .at = 1, .size = 1, .scale = 1}},
    {.id = 0x32, .name = "Archive Info", .family = F::kDescriptive, .tap = T::kSkipped,
     .length = {.fixed = 2, .at = 0, .size = 2, .scale = 1}},
    {.id = 0x33, .name = "Hardware Info", .family = F::kDescriptive, .tap = T::kSkipped,
     .length = {.fixed = 1, .at = 0, .size = 1, .scale = 3}},
    {.id = 0x34, .name = "Emulation Info", .family = F::kDescriptive, .tap = T::kSkipped,
     .length = {.fixed = 8}},
    {.id = 0x35, .name = "Custom Info", .family = F::kDescriptive, .tap = T::kSkipped,
     .length = {.fixed = 20, .at = 16, .size = 4, .scale = 1}},
    {.id = 0x40, .name = "Snapshot", .family = F::kDescriptive, .tap = T::kNotImplemented,
     .length = {.fixed = 4, .at = 1, .size = 3, .scale = 1}},
    {.id = 0x5A, .name = "Merget Tapes", .family = F::kDescriptive, .tap = T::kSkipped,
     .length = {.fixed = 9}},
};

// The entry of every id outside the catalogue: its body begins with its own 32-bit length.
constexpr BlockKind kUnknownBlock = {.id = 0, .name = "Unknown Block", .family = F::kUnknown,
                                     .tap = T::kUnknown,
                                     .length = {.fixed = 4, .at = 0, .size = 4, .scale = 1}};

// For every id, its entry in kCatalogue, or kUnknownBlock.
constexpr std::array<const BlockKind*, 256> KindById() {
  // Filling first leaves no null pointer in the table, which matters because BlockKindOf
  // dereferences the entry without a check. Id 0 also stays with the unknown entry, as no
  // catalogue entry claims it.
  std::array<const BlockKind*, 256> by_id{};
  by_id.fill(&kUnknownBlock);
  for (const BlockKind& kind : kCatalogue) by_id[kind.id] = &kind;
  return by_id;
}

// The body length by the rule `R`, for a body starting at `body` with `available` bytes left
// in the area. A template, so that every entry's rule is compiled with its constants.
template <BodyLengthRule R>
uint64_t BodyByRule(const uint8_t* body, uint64_t available) {
  uint64_t len = R.fixed;
  // A rule without a field must not reach GetN, whose default case would read four bytes for size
  // 0.
  if constexpr (R.size != 0) {
    // The field itself has to lie inside the area before it is read. For id 0x10 (at 2, size 2)
    // fewer than 4 available bytes end here.
    if (uint64_t{R.at} + R.size > available) return kBlockRunsPastEnd;
    // The 64-bit product cannot overflow: scale is at most 255 and the field at most 32 bits. For
    // id 0x33 with a count byte of 2, this gives 1 + 3 * 2 = 7.
    len += R.scale * uint64_t{GetN(body + R.at, R.size)};
  }
  return len > available ? kBlockRunsPastEnd : len;
}

using BodyReader = uint64_t (*)(const uint8_t* body, uint64_t available);

// For every id, BodyByRule of its entry's rule (the entries are numbered by `I`).
template <size_t... I>
constexpr std::array<BodyReader, 256> ReadersById(std::index_sequence<I...>) {
  std::array<BodyReader, 256> by_id{};
  // Same default and same order of assignment as in KindById, so the two tables agree on every id.
  by_id.fill(&BodyByRule<kUnknownBlock.length>);
  ((by_id[kCatalogue[I].id] = &BodyByRule<kCatalogue[I].length>), ...);
  return by_id;
}

constexpr std::array<BodyReader, 256> kReaderById =
    ReadersById(std::make_index_sequence<std::size(kCatalogue)>());

}  // namespace

// The extern declaration in the header gives this constant external linkage; without it, constexpr
// would keep the table private to this source file.
constexpr std::array<const BlockKind*, 256> kBlockKindById = KindById();

uint64_t BlockBodyLength(const uint8_t* area, size_t len, size_t pos) {
  const uint64_t body_start = static_cast<uint64_t>(pos) + 1;
  // For an id in the last byte, zero bytes are available and the body pointer is one past the end.
  // A block such as 0x22, with a fixed length of 0, is still whole there.
  return kReaderById[area[pos]](area + body_start, len - body_start);  // pos < len: no wrap
}

RlmRevision AcceptRlmHeader(const uint8_t* file, size_t len, const std::string& wrong_magic,
                            const std::function<void(const std::string&)>& print, int* warnings) {
  if (warnings) *warnings = 0;
  // The length test comes first, so the compare and the reads of bytes 8 and 9 stay inside the
  // buffer.
  if (len < kRlmHeaderSize || std::memcmp(file, kRlmMagicText.data(), kRlmMagicText.size()) != 0)
    Error(wrong_magic);
  RlmRevision rev{file[8], file[9]};
  print(Format("\nRilmar file revision %d.%02d\n", rev.major, rev.minor));
  if (rev.major == 0) Error("Development versions of Rilmar format are not supported!");
  // Only one warning can apply: 2.20 gets the block warning alone, 1.13 gets none and 1.14 the
  // data warning.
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
    uint64_t body = BlockBodyLength(area, len, pos);
    // This test must precede the step below, since adding 1 to the marker value would wrap to 0.
    if (body == kBlockRunsPastEnd) {
      scan.cut = true;
      break;
    }
    scan.block.push_back(pos);
    if (!IsKnownBlockId(area[pos])) scan.not_rec = true;
    // The id byte makes every step at least 1, so a block with an empty body still advances. The
    // body fits in the area, so pos ends at len at most. With 22 20 00 00 30 05 41 (hex), offsets
    // 0 and 1 are taken; the block at 4 needs 6 body bytes, has 2, and sets cut.
    pos += 1 + static_cast<size_t>(body);
  }
  return scan;
}

// The number is printed as given and counts from 1, so after two whole blocks the caller passes 3.
std::string CutBlockWarning(size_t block_number) {
  return Format("Block %zu runs past the end of the file and is left out!", block_number);
}
