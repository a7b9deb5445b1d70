#include "shared/sound/card_sink.h"

#include <algorithm>
#include <cstring>

#include "shared/files/out_file.h"
#include "shared/formats/output_guard.h"
#include "shared/run/console_text.h"
#include "shared/run/error.h"
#include "shared/run/keyboard.h"
#include "shared/sb/sb.h"
#include "shared/sound/output_stage.h"

namespace {

// The time constant 256 - 1000000 / freq fits a byte only from 3892 Hz on; from 1000000 Hz on
// the divisor would be 0.
constexpr int kLowestCardRate = 3892;
constexpr int kHighestCardRate = 1000000;

// A key press (left waiting for whoever reads keys next) stops the card and ends the run; the
// card's sound file, completed when its sink goes at the end of the process, keeps what was
// played, unless it would replace an older file (the run fails).
void StopOnKey(OutputStage& out) {
  if (!KeyWaiting()) return;
  StopSB(out);
  Error("Key pressed!");
}

}  // namespace

void InitSB(OutputStage& out) {
  if (out.freq < kLowestCardRate || out.freq > kHighestCardRate)
    Error(Format("The SoundBlaster cannot play at %d Hz (its rates run from %d to %d Hz)!", out.freq,
                 kLowestCardRate, kHighestCardRate));
  // The card's sound file is made only now that playback starts, after the run has loaded its
  // input and checked its command line. It must not be the input, nor replace a file of other
  // content without /y.
  const std::string sound_file = SoundOutputFile();
  if (!sound_file.empty()) {
    RefuseSameFile(out.finp, sound_file);
    GuardOutput(sound_file, false, OutputKind::kSound, out.replace);
  }
  OpenSoundOutput();
  out.sbcurrpage = 1;
  out.sbpos = 0;
  SB_Speaker(1);
  const uint32_t buffer = SB_AllocBuffer();
  if (buffer == 0) {
    SB_Speaker(0);
    Error("Not enough memory to set up the SoundBlaster buffer!");
  }
  out.sbbuf[0] = LinearPointer(buffer);
  out.sbbuf[1] = out.sbbuf[0] + out.sbbuflen;
  SB_SetIntHandler();
  std::memset(out.sbbuf[0], kSilence, static_cast<size_t>(out.sbbuflen));
  SB_PlayAIDMA(buffer, out.freq, static_cast<uint32_t>(2 * out.sbbuflen));
  out.sb_running = true;
}

void PlaySBCard(OutputStage& out, int amp, int len) {
  if (!out.sb_running) Error("SoundBlaster playback has not been started!");
  while (len > 0) {
    const int n = std::min(len, out.sbbuflen - out.sbpos);
    std::memset(out.sbbuf[out.sbcurrpage] + out.sbpos, amp, static_cast<size_t>(n));
    out.sbpos += n;
    len -= n;
    if (out.sbpos < out.sbbuflen) break;
    // Hand the half over: wait until the card has finished the other one and started on it.
    for (int32_t playing; (playing = SB_DMAComplete.load()) != out.sbcurrpage;) {
      StopOnKey(out);
      WaitWhileEqual(SB_DMAComplete, playing);
    }
    out.sbcurrpage = 1 - out.sbcurrpage;
    out.sbpos = 0;
  }
  StopOnKey(out);
}

void StopSB(OutputStage& out) {
  if (!out.sb_running) return;
  out.sb_running = false;
  SB_StopDMA();
  SB_ResetIntHandler();
  SB_FreeBuffer();
  SB_Speaker(0);
  SB_DSPReset();
  out.sbbuf[0] = out.sbbuf[1] = nullptr;
}

void FinishSB(OutputStage& out) {
  StopSB(out);
  CloseSoundOutput();
}
