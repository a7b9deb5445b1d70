// rlmgrab reads its input file where it lies: a VOC whose samples are spread over many sound
// blocks (waves across block edges, blocks of every size) and a TAP file decode to exactly
// the image and report of the same signal held in one buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grab_harness.h"
#include "shared/run/console_text.h"
#include "support/run_program.h"
#include "support/voc_builder.h"

namespace {

constexpr int kRate = 44100;

C64Tape Tape() {
  C64Tape t;
  t.Gap(200000);
  t.RomCopy(RomHeaderBytes(true, 1, 0x0801, 0x0820, "MAPPED"), 300, 0).Gap(200000);
  t.RomCopy(RomHeaderBytes(false, 1, 0x0801, 0x0820, "MAPPED"), 100, 40).Gap(300000);
  std::vector<uint8_t> head = {0x09, 8, 7, 6, 5, 4, 3, 2, 1, 0x01, 0x00, 0x10, 0x3F, 0x10, 0x00};
  for (char ch : std::string("TURBO MAPPED    ")) head.push_back(static_cast<uint8_t>(ch));
  head.push_back(0x00);
  std::vector<uint8_t> data = {0x09, 8, 7, 6, 5, 4, 3, 2, 1, 0x00};
  for (int i = 0; i < 64; ++i) data.push_back(static_cast<uint8_t>(i * 37 + 5));
  t.TurboBlock(TurboFormat{}, 0x02, 100, head).Gap(700000);
  t.TurboBlock(TurboFormat{}, 0x02, 100, data).Gap(700000);
  return t;
}

// The report lines after the loading lines.
std::string Report(const std::string& output) {
  const size_t at = output.find("\nCreating 1.13");
  return at == std::string::npos ? output : output.substr(at);
}

struct Reference {
  std::string image, report;
};

// The image and report of `tape` decoded in process from one buffer.
Reference InProcess(const C64Tape& tape, int rate, int32_t treshold = 127) {
  rlmgrab::Grab g;
  g.chosen[rlmgrab::kStt] = 1;
  g.Treshold = treshold;
  grabtest::Decoded d = grabtest::Convert(g, tape, rate);
  return {d.image, Report(d.out)};
}

}  // namespace

TEST(GrabMappedInput, VocSpreadOverSoundBlocksDecodesLikeOneBuffer) {
  const C64Tape tape = Tape();
  const std::vector<uint8_t> samples = tape.ToSamples(kRate);
  // Block sizes around the scan's widths, and one sample; a silence block and a block of
  // another type in between are stepped over.
  for (const size_t chunk : {size_t{1}, size_t{15}, size_t{31}, size_t{32}, size_t{63}, size_t{64},
                             size_t{65}, size_t{1000}, samples.size()}) {
    for (const int32_t treshold : {127, 0, 200}) {
      VocBuilder voc;
      for (size_t at = 0; at < samples.size(); at += chunk) {
        const std::vector<uint8_t> part(samples.begin() + static_cast<long>(at),
                                        samples.begin() + static_cast<long>(std::min(samples.size(), at + chunk)));
        if (at == 0) voc.Sound9(kRate, part);
        else voc.Sound2(part);
        if (at / chunk == 3) voc.Block(5, "text");
      }
      voc.Terminator();
      TempDir dir;
      WriteFileBytes(dir.File("in.voc"), voc.Bytes());
      const ProgramResult r = RunProgram(
          "rlmgrab", {"/stt", "/tresh", std::to_string(treshold), dir.File("in.voc"), dir.File("out.rlm")},
          "", "", {"LC_ALL=C"});
      const Reference ref = InProcess(tape, kRate, treshold);
      const std::string what = "blocks of " + std::to_string(chunk) + ", /tresh " + std::to_string(treshold);
      EXPECT_EQ(Report(r.output), ref.report) << what;
      EXPECT_EQ(ReadFileBytes(dir.File("out.rlm")), ref.image) << what;
      EXPECT_NE(r.output.find(Format("Actual RAW size of file in memory: %d bytes", static_cast<int>(samples.size()))),
                std::string::npos) << what;
    }
  }
}

TEST(GrabMappedInput, VocCutShortInsideASoundBlock) {
  const std::vector<uint8_t> samples = Tape().ToSamples(kRate);
  std::string file = VocBuilder().Sound9(kRate, samples).Terminator().Bytes();
  const size_t head = file.size() - samples.size() - 4;  // before the samples; 4: the terminator
  file.resize(head + samples.size() / 2);  // half the samples and the terminator gone
  TempDir dir;
  WriteFileBytes(dir.File("in.voc"), file);
  const ProgramResult r = RunProgram("rlmgrab", {"/stt", dir.File("in.voc"), dir.File("out.rlm")}, "", "",
                                     {"LC_ALL=C"});
  const std::string line = Format("Actual RAW size of file in memory: %d bytes",
                                  static_cast<int>(samples.size() / 2));
  EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
}

TEST(GrabMappedInput, TapFileDecodesLikeOneBuffer) {
  const C64Tape tape = Tape();
  TempDir dir;
  WriteFileBytes(dir.File("in.tap"), tape.ToTapFile());
  const ProgramResult r = RunProgram("rlmgrab", {"/stt", dir.File("in.tap"), dir.File("out.rlm")}, "", "",
                                     {"LC_ALL=C"});
  const Reference ref = InProcess(tape, 0);
  EXPECT_EQ(r.status, 2) << r.output;  // the last ROM block, one byte long, has a bad checksum
  EXPECT_EQ(Report(r.output), ref.report);
  EXPECT_EQ(ReadFileBytes(dir.File("out.rlm")), ref.image);
}
