// Images of C64 blocks through the other programs of the suite and back through rlmgrab.
#include "grab_harness.h"
#include "support/rlm_image_builder.h"

using namespace grabtest;

namespace {

std::string AsString(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

struct RomBlock {
  std::vector<uint8_t> data;
  uint16_t trailing, pause;
};

// A program saved by the ROM loader: header and program, two copies each.
std::vector<RomBlock> RomTape() {
  std::vector<uint8_t> program;
  for (int i = 0; i < 300; ++i) program.push_back(static_cast<uint8_t>(i * 37 + 5));
  return {{RomHeaderBytes(true, 1, 0x0801, 0x0801 + 300, "ROUND TRIP"), 0, 60},
          {RomHeaderBytes(false, 1, 0x0801, 0x0801 + 300, "ROUND TRIP"), 79, 1500},
          {RomDataBytes(true, program), 0, 60},
          {RomDataBytes(false, program), 79, 2000}};
}

std::string RomImage(const std::vector<RomBlock>& blocks,
                     const std::vector<std::vector<uint8_t>>& turbo = {}) {
  RlmImageBuilder image;
  for (const RomBlock& b : blocks) {
    C64RomParams p;
    p.pilotlen = 400;
    p.trailinglen = b.trailing;
    p.pause = b.pause;
    image.C64Rom(p, AsString(b.data));
  }
  for (const auto& t : turbo) {
    C64TurboParams p;
    p.pause = 1000;
    image.C64Turbo(p, AsString(t));
  }
  return image.str();
}

// Runs `program` and checks that it succeeded.
void RunOk(const std::string& program, const std::vector<std::string>& args) {
  ProgramResult r = RunProgram(program, args);
  ASSERT_EQ(r.status, 0) << program << ":\n" << r.output;
}

// Decodes `input` with rlmgrab and returns the blocks of the image (after the hardware block).
std::vector<ImageBlock> Grab(const std::vector<std::string>& switches, const std::string& input,
                             const std::string& out) {
  std::vector<std::string> args = switches;
  args.push_back(input);
  args.push_back(out);
  RunOk("rlmgrab", args);
  std::vector<ImageBlock> blocks = ParseImage(ReadFileBytes(out));
  if (!blocks.empty()) blocks.erase(blocks.begin());
  return blocks;
}

// `pause_ms`: how far a pause may come back from what was written (0: not compared).
void ExpectRomBlocks(const std::vector<ImageBlock>& got, const std::vector<RomBlock>& want,
                     double pause_ms) {
  ASSERT_GE(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].id, 0x16) << i;
    EXPECT_EQ(got[i].Data(), want[i].data) << i;
    EXPECT_EQ(got[i].F2(0x1F), want[i].trailing) << i;
    // The pilot and the pause come back as measured.
    EXPECT_NEAR(got[i].F2(0x06), 400, 1) << i;
    if (pause_ms > 0 && i + 1 < want.size()) {
      EXPECT_NEAR(got[i].F2(0x23), want[i].pause, pause_ms) << i;
    }
  }
}

}  // namespace

TEST(RoundTrip, RomBlocksThroughRlmflat) {
  TempDir dir;
  const std::vector<RomBlock> tape = RomTape();
  WriteFileBytes(dir.File("in.rlm"), RomImage(tape));
  RunOk("rlmflat", {dir.File("in.rlm"), dir.File("flat.tap")});
  // A TAP file holds a pause in 0 bytes of 2550 units, 72.5 ms each.
  ExpectRomBlocks(Grab({}, dir.File("flat.tap"), dir.File("back.rlm")), tape, 73);
  // The image lists in rlmdeck.
  ProgramResult r = RunProgram("rlmdeck", {"/one", dir.File("back.rlm")});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Number of Blocks: 5"), std::string::npos) << r.output;
}

TEST(RoundTrip, RomBlocksThroughASampling) {
  TempDir dir;
  const std::vector<RomBlock> tape = RomTape();
  WriteFileBytes(dir.File("in.rlm"), RomImage(tape));
  RunOk("rlmdeck", {"/voc", "/freq", "44100", dir.File("in.rlm"), dir.File("in.voc")});
  ExpectRomBlocks(Grab({}, dir.File("in.voc"), dir.File("back.rlm")), tape, 3);
  // The decoded image plays like the one it came from.
  RunOk("rlmdeck", {"/voc", "/freq", "44100", dir.File("back.rlm"), dir.File("again.voc")});
  ExpectRomBlocks(Grab({}, dir.File("again.voc"), dir.File("again.rlm")), tape, 3);
}

TEST(RoundTrip, TurboBlocksAfterTheRomBlocks) {
  TempDir dir;
  const std::vector<RomBlock> tape = RomTape();
  std::vector<uint8_t> head = {0x09, 8, 7, 6, 5, 4, 3, 2, 1, 0x01, 0x00, 0x10, 0x7F, 0x10, 0x00};
  for (char c : std::string("TURBO PART      ")) head.push_back(c);
  head.push_back(0x00);
  std::vector<uint8_t> data = {0x09, 8, 7, 6, 5, 4, 3, 2, 1, 0x00};
  uint8_t x = 0;
  for (int i = 0; i < 127; ++i) {
    data.push_back(static_cast<uint8_t>(i * 11));
    x ^= data.back();
  }
  data.push_back(x);
  WriteFileBytes(dir.File("in.rlm"), RomImage(tape, {head, data}));
  RunOk("rlmflat", {dir.File("in.rlm"), dir.File("flat.tap")});
  RunOk("rlmdeck", {"/voc", "/freq", "44100", dir.File("in.rlm"), dir.File("in.voc")});
  for (const std::string input : {"flat.tap", "in.voc"}) {
    SCOPED_TRACE(input);
    std::vector<ImageBlock> got = Grab({"/stt"}, dir.File(input), dir.File("back.rlm"));
    ExpectRomBlocks(got, tape, 0);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[4].Data(), head);
    EXPECT_EQ(got[5].Data(), data);
    EXPECT_EQ(got[4].F2(0x09), 256);
  }
}
