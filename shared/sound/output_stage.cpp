#include "shared/sound/output_stage.h"

#include "shared/sound/voc_writer.h"

void PlaySB(OutputStage& out, int amp, int len) {
  if (len <= 0) {
    // No samples, but card playback still looks at the keyboard after every run.
    if (!out.voc && out.sb_running) PlaySBCard(out, amp, 0);
    return;
  }
  out.emitted += static_cast<uint64_t>(len);
  amp = StoredLevel(amp, out.upside_down);
  if (!out.voc) {
    PlaySBCard(out, amp, len);
    return;
  }
  PlayVOC(out, amp, len);
}

void PauseSB(OutputStage& out, int amp, int pause) {
  PlaySB(out, amp, static_cast<int>(static_cast<double>(pause) * out.freq / 1000.0));
}

void ToggleAmp(OutputStage& out) { out.amp = out.amp == kLow ? kHigh : kLow; }
