// The block catalogue answers, for every one of the 256 ids, what the readers were answered
// before it existed: the table below was captured once from the switches it replaced.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shared/formats/rlm_image.h"

namespace {

using F = BlockFamily;
using T = TapForm;

struct Expected {
  uint8_t id;
  std::string name;
  BodyLengthRule length;  // fixed, at, size, scale
  BlockFamily family;
  TapForm tap;
};

// Every id listed here is known; every other id is stepped over by its 32-bit length.
const Expected kKnown[] = {
    {0x10, "Standard Loading Data", {4, 2, 2, 1}, F::kZxBytes, T::kZxData},
    {0x11, "Custom Loading Data", {18, 15, 3, 1}, F::kZxBytes, T::kZxData},
    {0x12, "Pure Tone", {4, 0, 0, 0}, F::kZxPulses, T::kZxData},
    {0x13, "Sequence of Pulses", {1, 0, 1, 2}, F::kZxPulses, T::kZxData},
    {0x14, "Pure Data", {10, 7, 3, 1}, F::kZxBytes, T::kZxData},
    {0x15, "Direct Recording", {8, 5, 3, 1}, F::kZxPulses, T::kZxData},
    {0x16, "C64 ROM Type Data", {4, 0, 4, 1}, F::kC64, T::kConverted},
    {0x17, "C64 Turbo Tape Type Data", {4, 0, 4, 1}, F::kC64, T::kConverted},
    {0x20, "Pause (Silence)", {2, 0, 0, 0}, F::kFlow, T::kConverted},
    {0x21, "Group", {1, 0, 1, 1}, F::kFlow, T::kSkipped},
    {0x22, "Group End", {0, 0, 0, 0}, F::kFlow, T::kSkipped},
    {0x23, "Jump Relative", {2, 0, 0, 0}, F::kFlow, T::kNotImplemented},
    {0x24, "Loop Start", {2, 0, 0, 0}, F::kFlow, T::kNotImplemented},
    {0x25, "Loop End", {0, 0, 0, 0}, F::kFlow, T::kNotImplemented},
    {0x26, "Call Sequence", {2, 0, 2, 2}, F::kFlow, T::kNotImplemented},
    {0x27, "Return from Call", {0, 0, 0, 0}, F::kFlow, T::kNotImplemented},
    {0x28, "Select Block", {2, 0, 2, 1}, F::kFlow, T::kNotImplemented},
    {0x2A, "Stop the tape if in 48k mode", {4, 0, 0, 0}, F::kFlow, T::kSkipped},
    {0x30, "Description", {1, 0, 1, 1}, F::kDescriptive, T::kSkipped},
    {0x31, "Message", {2, 1, 1, 1}, F::kDescriptive, T::kSkipped},
    {0x32, "Archive Info", {2, 0, 2, 1}, F::kDescriptive, T::kSkipped},
    {0x33, "Hardware Info", {1, 0, 1, 3}, F::kDescriptive, T::kSkipped},
    {0x34, "Emulation Info", {8, 0, 0, 0}, F::kDescriptive, T::kSkipped},
    {0x35, "Custom Info", {20, 16, 4, 1}, F::kDescriptive, T::kSkipped},
    {0x40, "Snapshot", {4, 1, 3, 1}, F::kDescriptive, T::kNotImplemented},
    {0x5A, "Merget Tapes", {9, 0, 0, 0}, F::kDescriptive, T::kSkipped},
};

Expected ExpectedFor(uint8_t id) {
  for (const Expected& e : kKnown)
    if (e.id == id) return e;
  return {id, "Unknown Block", {4, 0, 4, 1}, F::kUnknown, T::kUnknown};
}

// Where the block starts in a probe area: past a few bytes, so that positions are honoured.
constexpr size_t kAt = 3;

// An area holding the block `id` at kAt, with its length field (if any) set to 3 and every other
// byte 0xFF, so that a field read at the wrong place or width gives a body far too long.
// `body` receives the body length the rule gives.
std::vector<uint8_t> Probe(const Expected& e, uint64_t* body) {
  const BodyLengthRule& r = e.length;
  *body = r.fixed + (r.size != 0 ? r.scale * 3u : 0u);
  std::vector<uint8_t> area(kAt + 1 + *body, 0xFF);
  area[kAt] = e.id;
  for (size_t i = 0; i < r.size; ++i) area[kAt + 1 + r.at + i] = i == 0 ? 3 : 0;
  return area;
}

// The body lengths of the block of `e` by BlockBodyLength: exactly inside its area, with a byte
// to spare, one byte short, its length field cut off, and its field's top byte set.
void CheckBodyLength(const Expected& e) {
  uint64_t body = 0;
  std::vector<uint8_t> area = Probe(e, &body);
  EXPECT_EQ(BlockBodyLength(area.data(), area.size(), kAt), body);
  area.push_back(0xFF);
  EXPECT_EQ(BlockBodyLength(area.data(), area.size(), kAt), body);
  area.pop_back();
  if (body > 0) {
    EXPECT_EQ(BlockBodyLength(area.data(), area.size() - 1, kAt), kBlockRunsPastEnd);
  }
  const BodyLengthRule& r = e.length;
  if (r.size == 0) return;
  const size_t field_end = kAt + 1 + r.at + r.size;
  EXPECT_EQ(BlockBodyLength(area.data(), field_end - 1, kAt), kBlockRunsPastEnd);
  area[field_end - 1] |= 0x80;
  EXPECT_EQ(BlockBodyLength(area.data(), area.size(), kAt), kBlockRunsPastEnd);
}

}  // namespace

TEST(BlockCatalogue, EveryIdGetsTheAnswersTheOldSwitchesGave) {
  for (int i = 0; i < 256; ++i) {
    const uint8_t id = static_cast<uint8_t>(i);
    SCOPED_TRACE("id " + std::to_string(i));
    const Expected e = ExpectedFor(id);
    const BlockKind& kind = BlockKindOf(id);
    EXPECT_EQ(IsKnownBlockId(id), e.family != F::kUnknown);
    EXPECT_EQ(kind.name, e.name);
    EXPECT_EQ(kind.family, e.family);
    EXPECT_EQ(kind.tap, e.tap);
    if (IsKnownBlockId(id)) {
      EXPECT_EQ(kind.id, id);
    }
    CheckBodyLength(e);
  }
}
