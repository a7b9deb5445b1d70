/*
 * Sends runs of samples through PlayVOC and captures the resulting file as a string that can be
 * compared. RenderVoc supplies a fresh stage to RenderVocInto, which opens the output, runs the
 * body, closes the output and returns the file's bytes with the stage's final state appended.
 * SameBytes then reports where two such strings part.
 */
#include "support/plain_output.h"

#include "shared/run/console_text.h"
#include "shared/sound/voc_writer.h"
#include "support/run_program.h"

namespace fastpath {

void PlainPlay(OutputStage& out, int amp, int len) {
  if (len <= 0) return;
  out.emitted += static_cast<uint64_t>(len);
  // Levels other than kLow and kHigh pass through unchanged.
  if (out.upside_down) amp = amp == kLow ? kHigh : amp == kHigh ? kLow : amp;
  PlayVOC(out, amp, len);
}

void PlainPause(OutputStage& out, int amp, int pause) {
  // The cast drops part samples: 1 ms at 44100 Hz is 44.1, so 44.
  PlainPlay(out, amp, static_cast<int>(static_cast<double>(pause) * out.freq / 1000.0));
}

std::string RenderVoc(const StageSettings& s, const std::function<void(OutputStage&)>& body) {
  OutputStage out;
  return RenderVocInto(out, s, body);
}

std::string RenderVocInto(OutputStage& out, const StageSettings& s, const std::function<void(OutputStage&)>& body) {
  TempDir dir;
  out.voc = 1;
  out.freq = s.freq;
  out.vocbuflen = s.vocbuflen;
  out.upside_down = s.upside_down;
  out.fout = dir.File("out.voc");
  InitVOC(out);
  out.amp = kLow;
  body(out);
  // Taken before StopVOC, so it holds what the body left.
  const std::string state = Format(" emitted %llu level %d", static_cast<unsigned long long>(out.emitted), out.amp);
  StopVOC(out);
  return ReadFileBytes(out.fout) + state;
}

::testing::AssertionResult SameBytes(const std::string& fast, const std::string& plain) {
  if (fast == plain) return ::testing::AssertionSuccess();
  // When one string is a prefix of the other, this stops at the shorter one's size.
  size_t at = 0;
  while (at < fast.size() && at < plain.size() && fast[at] == plain[at]) ++at;
  return ::testing::AssertionFailure() << fast.size() << " bytes instead of " << plain.size()
                                       << ", first difference at byte " << at << " (fast tail: "
                                       << fast.substr(fast.rfind(" emitted") == std::string::npos ? 0 : fast.rfind(" emitted"))
                                       << ", plain tail: "
                                       << plain.substr(plain.rfind(" emitted") == std::string::npos ? 0 : plain.rfind(" emitted"))
                                       << ")";
}

}  // namespace fastpath
