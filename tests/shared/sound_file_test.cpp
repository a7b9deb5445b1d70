/*
 * Loads sound files made by the sox command and compares the resulting 8-bit samples with a signal
 * computed here. The fixture writes that signal raw and converts it to a WAV file, from which the
 * tests derive other widths, containers, channel layouts and damaged copies. Without libsndfile
 * support or sox the tests are skipped, not failed.
 */
#include "shared/formats/sound_file.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "shared/run/error.h"
#include "support/run_program.h"

namespace {

bool HaveSox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

// A short square-ish signal with every kind of value, as unsigned 8-bit samples.
std::string Signal() {
  std::string s;
  // 37 is odd, so any 256 consecutive samples contain every byte value once, both extremes
  // included.
  for (int i = 0; i < 3000; ++i) s += static_cast<char>((i * 37) % 256);
  return s;
}

int Sox(const std::string& args) { return std::system(("sox " + args + " 2>/dev/null").c_str()); }

SoundSamples Load(const std::string& path, SoundFileOptions options = {}) {
  SoundSamples out;
  testing::internal::CaptureStdout();
  int rc = LoadSoundFile(path, options, out);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, 0) << path;
  return out;
}

class SoundFile : public testing::Test {
 protected:
  // A skip or a failed assertion here also keeps the test body from running, so the tests can rely
  // on sig.wav being there.
  void SetUp() override {
    if (!SoundFileSupport()) GTEST_SKIP() << "built without libsndfile";
    if (!HaveSox()) GTEST_SKIP() << "sox not installed";
    WriteFileBytes(dir.File("sig.u8"), Signal());
    ASSERT_EQ(Sox("-t u8 -r 22050 -c 1 " + dir.File("sig.u8") + " " + dir.File("sig.wav")), 0);
  }
  TempDir dir;
};

}  // namespace

TEST_F(SoundFile, EveryWidthAndContainerGivesTheSameEightBitSamples) {
  const std::string expected = Signal();
  const char* targets[] = {"u8.wav", "s16.wav", "s24.wav", "f32.wav", "s16.flac", "s16.aiff"};
  // Paired with targets by index; a new format needs an entry in both arrays and a higher loop
  // bound.
  const char* options[] = {"-b 8", "-b 16", "-b 24", "-e floating-point -b 32", "-b 16", "-b 16"};
  for (int i = 0; i < 6; ++i) {
    std::string path = dir.File(targets[i]);
    ASSERT_EQ(Sox(dir.File("sig.wav") + " " + options[i] + " " + path), 0) << targets[i];
    EXPECT_TRUE(IsSoundFile(path)) << targets[i];
    SoundSamples s = Load(path);
    EXPECT_EQ(s.rate, 22050) << targets[i];
    EXPECT_EQ(std::string(s.raw.begin(), s.raw.end()), expected) << targets[i];
  }
}

TEST_F(SoundFile, ChannelChoiceMixAndUpsideDown) {
  // Left channel: the signal; right channel: the same signal inverted.
  ASSERT_EQ(Sox(dir.File("sig.wav") + " " + dir.File("inv.wav") + " vol -1"), 0);
  ASSERT_EQ(Sox("-M " + dir.File("sig.wav") + " " + dir.File("inv.wav") + " -b 16 " +
                dir.File("st.wav")),
            0);
  const std::string sig = Signal();
  SoundSamples left = Load(dir.File("st.wav"));
  EXPECT_EQ(std::string(left.raw.begin(), left.raw.end()), sig);
  SoundSamples right = Load(dir.File("st.wav"), {2, false});
  SoundSamples up = Load(dir.File("st.wav"), {1, true});
  ASSERT_EQ(right.raw.size(), sig.size());
  ASSERT_EQ(up.raw.size(), sig.size());
  for (size_t i = 0; i < sig.size(); ++i) {
    EXPECT_EQ(up.raw[i], 255 - static_cast<uint8_t>(sig[i]));
    // Sox negates around the midpoint 128, giving 256 - v, while upside_down gives 255 - v: a
    // sample of 100 becomes 156 or 155. The tolerance covers v = 0, where 256 does not fit in a
    // byte.
    EXPECT_NEAR(right.raw[i], 256 - static_cast<uint8_t>(sig[i]), 1) << i;
  }
  SoundSamples mixed = Load(dir.File("st.wav"), {0, false});
  for (uint8_t v : mixed.raw) EXPECT_NEAR(v, 128, 1);

  SoundSamples unused;
  // A channel the file lacks is reported by an exception, unlike unreadable files, which give a
  // return code.
  EXPECT_THROW(LoadSoundFile(dir.File("st.wav"), {3, false}, unused), RunError);
}

TEST_F(SoundFile, TruncatedOrForeignFilesAreRefused) {
  std::string wav = ReadFileBytes(dir.File("sig.wav"));
  WriteFileBytes(dir.File("cut.wav"), wav.substr(0, 20));
  SoundSamples out;
  testing::internal::CaptureStdout();
  // Twenty bytes end right after the format chunk's header, before its contents. An existing but
  // unusable file gives 3, a missing one gives 1.
  EXPECT_EQ(LoadSoundFile(dir.File("cut.wav"), {}, out), 3);
  EXPECT_EQ(LoadSoundFile(dir.File("missing.wav"), {}, out), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(IsSoundFile(dir.File("cut.wav")));  // looks like one: the loader says it is not
  EXPECT_FALSE(IsSoundFile(dir.File("sig.u8")));
  WriteFileBytes(dir.File("voc.voc"), std::string("Creative Voice File\x1A", 20));
  EXPECT_FALSE(IsSoundFile(dir.File("voc.voc")));
}
