// The card sink of the output stage, played through the emulated card into a WAV capture.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "card_env.h"
#include "shared/run/error.h"
#include "shared/run/keyboard.h"
#include "shared/sound/output_stage.h"
#include "support/run_program.h"
#include "support/wav_file.h"

namespace {

struct Run {
  int level, count;
};

// Plays the runs at `freq` in one card session per list through RLMAUDIO=file:; returns the capture.
WavCapture Capture(int freq, const std::vector<std::vector<Run>>& sessions) {
  TempDir dir;
  const std::string wav = dir.File("card.wav");
  const std::string audio = "file:" + wav;
  setenv("BLASTER", "A220 I5 D1", 1);
  setenv("RLMAUDIO", audio.c_str(), 1);
  PowerCycle();
  EXPECT_EQ(SB_Detect(), 1);
  OutputStage out;
  out.freq = freq;
  for (const auto& runs : sessions) {
    InitSB(out);
    for (const Run& r : runs) PlaySB(out, r.level, r.count);
    StopSB(out);
  }
  PowerCycle();  // closes the capture
  return ReadWav(wav);
}

std::string Samples(int level, int count) { return std::string(static_cast<size_t>(count), static_cast<char>(level)); }

TEST_F(CardTest, CaptureHoldsTheSilentHalfThenEveryHalfPlayed) {
  // 6548 samples fill six halves. A half is heard once the card has moved past it, so the
  // capture holds the silent first half and the first five halves; the sixth and the partly
  // filled seventh are cut off by the stop.
  WavCapture w = Capture(44100, {{{kHigh, 1500}, {kLow, 3000}, {kHigh, 2048}}});
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.bits, 8);
  EXPECT_EQ(w.format, 1);
  EXPECT_EQ(w.rate, 45454);  // 1000000 / (1000000 / 44100)
  std::string played = Samples(kHigh, 1500) + Samples(kLow, 3000) + Samples(kHigh, 2048);
  EXPECT_EQ(w.samples, Samples(kSilence, 1024) + played.substr(0, 5 * 1024));
}

TEST_F(CardTest, RestartsContinueTheSameCapture) {
  // The flush of two halves before a stop makes everything generated before it heard.
  WavCapture w = Capture(22050, {{{kHigh, 700}, {kLow, 2048}}, {{kLow, 300}, {kHigh, 2048}}});
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.rate, 22222);
  std::string first = Samples(kHigh, 700) + Samples(kLow, 2048);
  std::string second = Samples(kLow, 300) + Samples(kHigh, 2048);
  EXPECT_EQ(w.samples, Samples(kSilence, 1024) + first.substr(0, 1024) +
                           Samples(kSilence, 1024) + second.substr(0, 1024));
}

TEST_F(CardTest, RatesTheCardCannotTakeEndPlaybackBeforeItStarts) {
  UseCard("A220 I5 D1");
  ASSERT_EQ(SB_Detect(), 1);
  for (int freq : {3891, 0, -5, 1000001}) {
    OutputStage out;
    out.freq = freq;
    StartPortLog();
    try {
      InitSB(out);
      ADD_FAILURE() << freq << " Hz was accepted";
    } catch (const RunError& e) {
      EXPECT_NE(e.text.find("cannot play at"), std::string::npos) << e.text;
    }
    EXPECT_TRUE(TakePortLog().empty()) << "the card was touched at " << freq << " Hz";
    EXPECT_FALSE(out.sb_running);
  }
  OutputStage out;
  out.freq = 3892;
  InitSB(out);
  EXPECT_TRUE(out.sb_running);
  StopSB(out);
}

// Standard input replaced by a pipe holding `keys` (then its end), for the length of a test.
class StdinKeys {
 public:
  explicit StdinKeys(const std::string& keys) {
    saved_ = dup(0);
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    EXPECT_EQ(write(p[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    dup2(p[0], 0);
    close(p[0]);
    writer_ = p[1];
    ResetKeyboard();
  }
  ~StdinKeys() {
    close(writer_);
    dup2(saved_, 0);
    close(saved_);
    ResetKeyboard();
  }

 private:
  int saved_, writer_;
};

TEST_F(CardTest, KeyPressStopsTheCardAndLeavesTheKey) {
  UseCard("A220 I5 D1");
  ASSERT_EQ(SB_Detect(), 1);
  StdinKeys keys("q");
  InterruptHandler before = GetInterruptVector(13);
  OutputStage out;
  out.freq = 44100;
  InitSB(out);
  try {
    PlaySB(out, kHigh, 5000);
    ADD_FAILURE() << "a waiting key did not stop playback";
  } catch (const RunError& e) {
    EXPECT_EQ(e.text, "Key pressed!");
  }
  EXPECT_FALSE(out.sb_running);
  EXPECT_EQ(GetInterruptVector(13), before);
  EXPECT_EQ(ReadKey(), 'q');  // the key stays for whoever reads next
}

TEST_F(CardTest, EvenAnEmptyRunLooksAtTheKeyboard) {
  // A pulse too short for a single sample still ends in the key check of its run.
  UseCard("A220 I5 D1");
  ASSERT_EQ(SB_Detect(), 1);
  StdinKeys keys("q");
  OutputStage out;
  out.freq = 44100;
  InitSB(out);
  try {
    PlaySB(out, kHigh, 0);
    ADD_FAILURE() << "a waiting key did not stop playback";
  } catch (const RunError& e) {
    EXPECT_EQ(e.text, "Key pressed!");
  }
  EXPECT_FALSE(out.sb_running);
}

TEST_F(CardTest, AlsaNullDevicePlaysInRealTime) {
#ifndef RLM_HAVE_ALSA
  GTEST_SKIP() << "built without ALSA";
#else
  UseCard("A220 I5 D1", "alsa:null");
  ASSERT_EQ(SB_Detect(), 1);
  OutputStage out;
  out.freq = 44100;
  InitSB(out);
  // Six halves at 45454 Hz: the card's clock paces the handovers.
  PlaySB(out, kHigh, 3 * 2048);
  EXPECT_EQ(out.sbcurrpage, 1);
  StopSB(out);
  EXPECT_FALSE(out.sb_running);
  // The card starts again after a stop.
  InitSB(out);
  PlaySB(out, kLow, 2048);
  StopSB(out);
#endif
}

}  // namespace
