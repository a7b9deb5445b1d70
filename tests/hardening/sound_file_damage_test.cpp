// Damaged sound files found by fuzzing the WAV/FLAC input.
#include <gtest/gtest.h>

#include <cstring>

#include "shared/formats/sound_file.h"
#include "support/run_program.h"

namespace {

// A mono 32-bit float WAV holding `samples`.
std::string FloatWav(const std::vector<float>& samples) {
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string data(samples.size() * 4, '\0');
  std::memcpy(data.data(), samples.data(), data.size());
  // The fmt fields add up to the 16 bytes announced below: format 3 (IEEE float), one channel, the
  // rate, 22050 * 4 bytes a second, 4 bytes a frame and 32 bits a sample.
  std::string fmt = le16(3) + le16(1) + le32(22050) + le32(22050 * 4) + le16(4) + le16(32);
  std::string body = "WAVEfmt " + le32(16) + fmt + "data" + le32(data.size()) + data;
  return "RIFF" + le32(body.size()) + body;
}

}  // namespace

TEST(SoundFileDamage, NanSamplesReadAsSilence) {
  if (!SoundFileSupport()) GTEST_SKIP() << "built without libsndfile";
  TempDir dir;
  const float nan = __builtin_nanf("");
  WriteFileBytes(dir.File("nan.wav"), FloatWav({1.0f, nan, -1.0f, -nan}));
  SoundSamples out;
  testing::internal::CaptureStdout();
  ASSERT_EQ(LoadSoundFile(dir.File("nan.wav"), {}, out), 0);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(out.raw.size(), 4u);
  // 128 is the middle of the unsigned 8-bit range. The real -1.0 between the two NaNs must still
  // reach 0, so a loader that silenced the whole file would fail.
  EXPECT_EQ(out.raw[1], 128);
  EXPECT_EQ(out.raw[3], 128);
  EXPECT_EQ(out.raw[2], 0);
}
