/*
 * Drives the output stage as a converter does and compares the resulting files byte by byte. The
 * fields that choose format, rate and name are set first, since InitVOC opens the file by them;
 * PlaySB and PauseSB then add samples, and StopVOC finishes the file before it is read. The VOC
 * tests cover block types and splitting, the WAV tests the header sizes and the length limit.
 */
#include "shared/formats/byte_fields.h"
#include "shared/sound/output_stage.h"

#include <gtest/gtest.h>

#include "shared/formats/wav_writer.h"
#include "shared/run/error.h"
#include "shared/sound/voc_writer.h"
#include "support/run_program.h"

namespace {

// A whole VOC file of `samples` high samples at `freq`; `head_out`, if given, receives its first
// 26 bytes, the file header.
std::string Convert(int freq, int samples, std::string* head_out = nullptr) {
  TempDir dir;
  OutputStage out;
  out.voc = 1;
  out.freq = freq;
  out.fout = dir.File("t.voc");
  InitVOC(out);
  PlaySB(out, kHigh, samples);
  StopVOC(out);
  std::string bytes = ReadFileBytes(out.fout);
  if (head_out) *head_out = bytes.substr(0, 26);
  return bytes;
}

std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += static_cast<char>(b);
  return s;
}

}  // namespace

TEST(VocSink, HeaderAndOpeningBlockByRate) {
  std::string head;
  std::string at20000 = Convert(20000, 0, &head);
  EXPECT_EQ(head, std::string("Creative Voice File\x1A", 20) + Bytes({26, 0, 0x0A, 0x01, 0x29, 0x11}));
  // The rate byte is 256 - 1000000 / 20000 = 206. The block's 3 bytes are followed by the 4 zeros
  // that end the file; zero samples add no block.
  EXPECT_EQ(at20000.substr(26), Bytes({1, 3, 0, 0, 206, 0, 0, 0, 0, 0, 0}));
  // One Hz more moves to a type-9 block, which holds the rate itself: 0x4E21 is 20001.
  EXPECT_EQ(Convert(20001, 0).substr(26),
            Bytes({9, 13, 0, 0, 0x21, 0x4E, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The lowest rate that fits: 1000000 / 3892 is 256 in whole numbers, giving a rate byte of 0.
  EXPECT_EQ(Convert(3892, 0).substr(26, 5), Bytes({1, 3, 0, 0, 0}));
  // Below 3892 Hz the type-1 time constant would wrap: the exact rate goes in a type-9 block.
  EXPECT_EQ(Convert(3891, 0).substr(26, 8), Bytes({9, 13, 0, 0, 0x33, 0x0F, 0, 0}));
}

TEST(VocSink, ContinuationBlocksOf65535) {
  // The 26-byte header, then the opening block: 4 bytes of type and length and a body of 3.
  const size_t data_start = 26 + 7;
  std::string one_block = Convert(8000, 65535);
  ASSERT_EQ(one_block.size(), data_start + 4 + 65535 + 4);
  EXPECT_EQ(one_block.substr(data_start, 4), Bytes({2, 0xFF, 0xFF, 0}));
  EXPECT_EQ(one_block.substr(one_block.size() - 5), Bytes({kHigh, 0, 0, 0, 0}));

  std::string two_blocks = Convert(8000, 65536);
  // One sample over the limit costs a second block: 4 bytes of header and 1 of data.
  ASSERT_EQ(two_blocks.size(), data_start + 4 + 65535 + 4 + 1 + 4);
  EXPECT_EQ(two_blocks.substr(data_start + 4 + 65535), Bytes({2, 1, 0, 0, kHigh, 0, 0, 0, 0}));
}

TEST(OutputStage, PauseTruncatesAndToggleFlips) {
  TempDir dir;
  OutputStage out;
  out.voc = 1;
  out.freq = 44100;
  out.fout = dir.File("p.voc");
  InitVOC(out);
  PauseSB(out, kLow, 1);  // 44.1 samples -> 44
  PauseSB(out, kLow, 0);
  PlaySB(out, kLow, -3);
  // The zero pause and the negative count add nothing.
  EXPECT_EQ(out.vocpos, 44);
  StopVOC(out);
  out.amp = kSilence;
  ToggleAmp(out);
  // Silence is neither level, and toggling from it must give low.
  EXPECT_EQ(out.amp, kLow);
  ToggleAmp(out);
  EXPECT_EQ(out.amp, kHigh);
}

TEST(OutputStage, UnwritableFileIsAnError) {
  OutputStage out;
  out.voc = 1;
  out.fout = "/nonexistent-dir/x.voc";
  try {
    InitVOC(out);
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.text, "Could not create file /nonexistent-dir/x.voc !");
  }
}

TEST(WavSink, SameSamplesAsVocWithSizesInTheHeader) {
  TempDir dir;
  OutputStage out;
  out.voc = 1;
  out.wav = 1;
  out.freq = 44100;
  out.fout = dir.File("t.wav");
  InitVOC(out);
  PlaySB(out, kHigh, 70000);
  PlaySB(out, kLow, 3);
  StopVOC(out);
  std::string bytes = ReadFileBytes(out.fout);
  ASSERT_EQ(bytes.size(), 44u + 70003u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  // The RIFF length leaves out its own first 8 bytes, hence 44 - 8 = 36 plus the data.
  EXPECT_EQ(Get4(reinterpret_cast<const uint8_t*>(bytes.data()) + 4), 36 + 70003);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Get4(reinterpret_cast<const uint8_t*>(bytes.data()) + 24), 44100);
  EXPECT_EQ(Get2(reinterpret_cast<const uint8_t*>(bytes.data()) + 34), 8);
  EXPECT_EQ(Get4(reinterpret_cast<const uint8_t*>(bytes.data()) + 40), 70003);
  EXPECT_EQ(bytes.substr(44), std::string(70000, static_cast<char>(kHigh)) + std::string(3, kLow));
}

TEST(WavSink, RefusesToPassFourGibibytes) {
  TempDir dir;
  OutputStage out;
  out.voc = 1;
  out.wav = 1;
  out.fout = dir.File("big.wav");
  InitVOC(out);
  out.wavlen = kMaxWavData - 10;  // as if nearly 4 GiB had been written
  // Fills the file exactly to the limit, which is still allowed; the next call must throw.
  PlaySB(out, kLow, 10);
  EXPECT_THROW(PlaySB(out, kLow, 65535), RunError);
}

TEST(OutputStage, UpsideDownTradesTheTwoLevels) {
  TempDir dir;
  OutputStage out;
  out.voc = 1;
  out.wav = 1;
  out.upside_down = 1;
  out.fout = dir.File("u.wav");
  InitVOC(out);
  PlaySB(out, kLow, 2);
  PlaySB(out, kHigh, 1);
  PlaySB(out, kSilence, 1);
  StopVOC(out);
  // Low comes out as 0xF0 and high as 0x10, while silence stays at 0x80.
  EXPECT_EQ(ReadFileBytes(out.fout).substr(44), std::string("\xF0\xF0\x10\x80"));
}
