// PULSEIN's sample loop: the halves between the samples' threshold crossings as TAP pulse
// bytes, by the rule one sample at a time (pulse_scan_rule.cpp) and fast, 64 at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shared/files/input_bytes.h"
#include "shared/formats/tap_file.h"

namespace pulsein {

// `pulse` samples at `rate` Hz (above 0) in TAP units, truncated toward zero.
int64_t PulseUnits(int32_t pulse, int32_t rate);

// Where the sample loop ends: the index after the last sample, the start of the last half it
// measured, and the units of its last pulse.
struct ScanEnd {
  int32_t cur = 0;
  int32_t last = 0;
  int64_t len = 0;
};

// Measures the samples of `spans`, joined in order (at least one sample in all, no more than
// INT32_MAX), as halves of pulses cut by `treshold`, two halves to a pulse, and appends one
// pulse byte per pulse to `tap`: its units when at most 255, else units / 2550 0 bytes, at
// least one. A sampling that ends inside a pulse ends it there. `first_high` tells whether
// the first sample counts as high (the caller has turned a high one already). `rate` is
// above 0.
// Long samplings are measured in parts on several threads, with the same result.
ScanEnd ScanPulses(const std::vector<ByteSpan>& spans, int32_t treshold, bool first_high,
                   int32_t rate, TapWriter& tap);

// ScanPulses' rule, one sample at a time (the same pulse bytes and end): a sample is high when
// above `treshold`, the first one as `first_high` says; a half ends where the class changes, the
// last one at the end of the samples; every two halves make a pulse of their units added, and
// a last half alone gets a second half of none. Each pulse goes to `tap` as TapBytesOf has it.
ScanEnd ScanPulsesByRule(const std::vector<ByteSpan>& spans, int32_t treshold, bool first_high,
                         int32_t rate, TapWriter& tap);

// ScanPulses with the spans cut into parts that start at the span indices `starts` (rising;
// none: one part), all at once (a thread each, where threads can be started) from the state
// the parts before it leave, found by counting their crossings. The same pulse bytes and end as
// one pass.
ScanEnd ScanPulsesInParts(const std::vector<ByteSpan>& spans, const std::vector<size_t>& starts,
                          int32_t treshold, bool first_high, int32_t rate, TapWriter& tap);

}  // namespace pulsein
