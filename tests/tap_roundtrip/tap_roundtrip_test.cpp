// Round trips through the C64 side of the suite: TAP -> pulseout -> pulsein, and an image of
// ROM blocks -> rlmflat -> rlmgrab.
#include <gtest/gtest.h>

#include "shared/formats/rlm_image.h"
#include "support/c64_tape_encoder.h"
#include "support/rlm_image_builder.h"
#include "support/run_program.h"
#include "support/tap_builder.h"

namespace {

using Pulses = std::vector<uint8_t>;

// Every pulse comes back from sound, never longer, and shorter by less than what the two
// truncations lose: under one sample when the pulse is turned into samples, under one unit for
// each half measured back.
TEST(TapRoundTrip, PulsesComeBackFromSound) {
  for (int freq : {44100, 30303}) {
    const double units_per_sample = 985248.0 / (8.0 * freq);
    // Both halves of a pulse need at least one sample, or the pulse cannot be told apart.
    const int shortest = static_cast<int>(2 * units_per_sample) + 1;
    // The tape starts with a pause: the VOC file's opening sample (0, low) joins the first half.
    Pulses tap = {0};
    for (int b = shortest; b <= 255; ++b) tap.push_back(static_cast<uint8_t>(b));
    for (int i = 0; i < 300; ++i) tap.push_back(static_cast<uint8_t>(i % 3 == 0 ? 43 : i % 3 == 1 ? 63 : 82));
    tap.insert(tap.end(), {0, 0, 0x30, 0, 0xFF});

    TempDir dir;
    WriteFileBytes(dir.File("a.tap"), TapFileBytes(tap));
    ASSERT_EQ(RunProgram("pulseout", {"/freq", std::to_string(freq), "a.tap", "s.voc"}, "", dir.path()).status, 0);
    ASSERT_EQ(RunProgram("pulsein", {"s.voc", "b.tap"}, "", dir.path()).status, 0);
    Pulses back = TapPulses(ReadFileBytes(dir.File("b.tap")));

    // The closing second at the low level comes back as 0 bytes of 2550 units each.
    const size_t closing = static_cast<size_t>(freq * units_per_sample) / 2550;
    ASSERT_EQ(back.size(), tap.size() + closing) << freq;
    for (size_t i = 0; i < tap.size(); ++i) {
      if (tap[i] == 0) {
        EXPECT_EQ(back[i], 0) << freq << " Hz, pulse " << i;
        continue;
      }
      EXPECT_LE(back[i], tap[i]) << freq << " Hz, pulse " << i;
      EXPECT_LT(tap[i] - back[i], units_per_sample + 2) << freq << " Hz, pulse " << i;
    }
    EXPECT_EQ(Pulses(back.begin() + static_cast<long>(tap.size()), back.end()), Pulses(closing, 0));
  }
}

}  // namespace

namespace {

struct Block {
  uint8_t id;
  std::vector<uint8_t> body;  // the bytes after the id
  int F2(size_t at) const { return body[at] | (body[at + 1] << 8); }
  std::vector<uint8_t> Data() const { return {body.begin() + 0x28, body.end()}; }
};

std::vector<Block> Blocks(const std::string& image) {
  const auto* area = reinterpret_cast<const uint8_t*>(image.data()) + kRlmHeaderSize;
  const size_t len = image.size() - kRlmHeaderSize;
  BlockScan scan = ScanBlocks(area, len);
  EXPECT_FALSE(scan.cut);
  std::vector<Block> blocks;
  for (size_t i = 0; i < scan.block.size(); ++i) {
    size_t end = i + 1 < scan.block.size() ? scan.block[i + 1] : len;
    blocks.push_back({area[scan.block[i]], {area + scan.block[i] + 1, area + end}});
  }
  return blocks;
}

}  // namespace

// A C64 program as the ROM loader saves it, as an image -> rlmflat -> rlmgrab: the decoder
// finds every block again with its bytes and trailing tone, and its pause within a few per cent
// (a pause is written at 125 TAP units per ms, 1.5 % more than the clock gives, and the decoder
// counts the gap up to where it recognises the next pilot).
TEST(TapRoundTrip, RomBlocksComeBackThroughTheDecoder) {
  const std::vector<uint8_t> payload = {0x01, 0x08, 0x0B, 0x08, 0x0A, 0x00, 0x9E, 0x32, 0x30, 0x36, 0x31, 0, 0, 0};
  struct Copy {
    std::vector<uint8_t> data;
    uint16_t pilot, trailing, pause;
  } copies[] = {
      {RomHeaderBytes(true, 1, 0x0801, 0x080F, "GAME"), 0x6A00, 0, 500},
      {RomHeaderBytes(false, 1, 0x0801, 0x080F, "GAME"), 0x4F, 79, 2500},
      {RomDataBytes(true, payload), 0x1A00, 0, 300},
      {RomDataBytes(false, payload), 0x4F, 79, 1000},
  };
  RlmImageBuilder image;
  for (const Copy& c : copies) {
    C64RomParams p;
    p.pilotlen = c.pilot, p.trailinglen = c.trailing, p.pause = c.pause;
    image.C64Rom(p, std::string(c.data.begin(), c.data.end()));
  }
  TempDir dir;
  image.Write(dir.File("game.rlm"));
  ASSERT_EQ(RunProgram("rlmflat", {"game.rlm"}, "", dir.path()).status, 0);
  ProgramResult grab = RunProgram("rlmgrab", {"game.tap", "back.rlm"}, "", dir.path());
  ASSERT_EQ(grab.status, 0) << grab.output;

  std::vector<Block> blocks = Blocks(ReadFileBytes(dir.File("back.rlm")));
  std::erase_if(blocks, [](const Block& b) { return b.id != 0x16; });
  ASSERT_EQ(blocks.size(), 4u) << grab.output;
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(blocks[i].Data(), copies[i].data) << i;
    EXPECT_EQ(blocks[i].F2(0x1F), copies[i].trailing) << i;
    if (i + 1 < 4) {
      EXPECT_NEAR(blocks[i].F2(0x23), copies[i].pause, copies[i].pause * 0.05) << i;
    }
  }
}
