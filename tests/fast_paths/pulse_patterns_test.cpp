// pulseout's pulse patterns (the samples of every byte value's pulse, copied whole) against the
// plain rule: every pulse its first half at the level, the second, with the odd sample, at the
// other, then one second of pause.
#include <gtest/gtest.h>

#include <vector>

#include "pulseout/pulseout.h"
#include "support/fast_path_inputs.h"
#include "support/plain_output.h"

using fastpath::MixedBytes;
using fastpath::PlainPause;
using fastpath::PlainPlay;
using fastpath::RenderVoc;
using fastpath::SameBytes;
using fastpath::StageSettings;

TEST(FastPathPulsePatterns, EveryPulseIsItsTwoHalves) {
  // 123156 Hz: a pulse byte is as many samples, so the 64-sample patterns end at byte 64.
  const StageSettings stages[] = {{44100, 65535, 0}, {123156, 65535, 1}, {123156, 100, 0}, {180000, 65, 0},
                                  {22050, 64, 1},    {8000, 1000, 0},    {96000, 65535, 0}};
  for (const StageSettings& st : stages) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{63}, size_t{64}, size_t{65}, size_t{256}, size_t{257},
                     size_t{512}, size_t{16385}, size_t{65536}}) {
      std::vector<uint8_t> pulses = MixedBytes(n);
      for (size_t i = 0; i < n && i < 256; ++i) pulses[(i * 13) % n] = static_cast<uint8_t>(i);
      pulseout::Run run;
      run.pulses = pulses.data();
      run.npulses = pulses.size();
      const std::string fast = fastpath::RenderVocInto(run.out, st, [&](OutputStage&) { pulseout::PlayPulses(run); });
      const std::string plain = RenderVoc(st, [&](OutputStage& out) {
        for (uint8_t b : pulses) {
          const int len = pulseout::PulseSamples(b, out.freq);
          PlainPlay(out, out.amp, len / 2);
          ToggleAmp(out);
          PlainPlay(out, out.amp, len / 2 + len % 2);
          ToggleAmp(out);
        }
        PlainPause(out, out.amp, 1000);
      });
      ASSERT_TRUE(SameBytes(fast, plain)) << n << " pulses at " << st.freq << " Hz, buffer " << st.vocbuflen
                                          << " upside down " << st.upside_down;
    }
  }
}
