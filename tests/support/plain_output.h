// The output stage's samples in their plain form, for holding the stage's short-run stores and
// the generators' tables and patterns against it: a run is memset into the buffer by PlayVOC.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "shared/sound/output_stage.h"

namespace fastpath {

// `len` samples of `amp` as PlaySB's rule has them, without its direct store: nothing for
// len 0 or less, kLow and kHigh swapped when upside down, counted in out.emitted.
void PlainPlay(OutputStage& out, int amp, int len);
// pause * freq / 1000 samples (truncated) of `amp` through PlainPlay.
void PlainPause(OutputStage& out, int amp, int pause);

// The VOC file that `body` writes into a stage set up for `freq` Hz, `vocbuflen` samples per
// block and `upside_down`, level kLow at the start; then the stage's sample count and level.
struct StageSettings {
  int freq = 44100;
  int vocbuflen = 65535;
  int upside_down = 0;
};
std::string RenderVoc(const StageSettings& s, const std::function<void(OutputStage&)>& body);
// The same into the caller's stage `out` (for a stage held inside a program's run).
std::string RenderVocInto(OutputStage& out, const StageSettings& s, const std::function<void(OutputStage&)>& body);

// Success when the two renderings are equal; else where they first differ and their sizes.
::testing::AssertionResult SameBytes(const std::string& fast, const std::string& plain);

}  // namespace fastpath
