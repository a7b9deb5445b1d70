#include "shared/output_stage.h"

#include <algorithm>
#include <cstring>

#include "shared/voc_writer.h"

void PlaySB(OutputStage& out, int amp, int len) {
  if (len <= 0) {
    // No samples, but card playback still looks at the keyboard after every run.
    if (!out.voc && out.sb_running) PlaySBCard(out, amp, 0);
    return;
  }
  out.emitted += static_cast<uint64_t>(len);
  if (out.upside_down) amp = amp == kLow ? kHigh : amp == kHigh ? kLow : amp;
  if (!out.voc) {
    PlaySBCard(out, amp, len);
    return;
  }
  // Most runs are one pulse of a few samples: store them straight into the buffer while they
  // leave it short of full (a full buffer is written by PlayVOC). The store is always 64 bytes,
  // into the buffer's spare room past vocbuflen where needed; bytes past vocpos are never
  // written out before they have been filled again.
  constexpr int kShortRun = 64;
  if (len <= kShortRun && out.vocpos + len < out.vocbuflen &&
      static_cast<size_t>(out.vocpos) + kShortRun <= out.vocbuf.size()) {
    std::memset(out.vocbuf.data() + out.vocpos, amp, kShortRun);
    out.vocpos += len;
    return;
  }
  PlayVOC(out, amp, len);
}

void PauseSB(OutputStage& out, int amp, int pause) {
  PlaySB(out, amp, static_cast<int>(static_cast<double>(pause) * out.freq / 1000.0));
}

void ToggleAmp(OutputStage& out) { out.amp = out.amp == kLow ? kHigh : kLow; }
