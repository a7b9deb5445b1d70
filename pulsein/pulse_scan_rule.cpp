// The plain rule of PULSEIN's sample loop, one sample at a time, that the fast form in
// pulse_scan.cpp keeps to: halves between threshold crossings, two to a pulse, as TAP bytes.
#include "pulsein/pulse_scan.h"

namespace pulsein {

namespace {

// A pulse of `units` into `tap`: its byte, or its 0 bytes when it is too long for one.
void PutPulseBytes(TapWriter& tap, int64_t units) {
  const TapPulseBytes pulse = TapBytesOf(units);
  for (int64_t i = 0; i < pulse.count; ++i) PutTapByte(tap, pulse.value);
}

// The halves measured so far: where the current one began, and the first half of the pulse
// that waits for its second.
struct RuleHalves {
  int32_t start = 0;
  bool pending = false;
  int64_t first = 0;
};

// Ends the current half at sample `at`: a first half waits, a second one ends its pulse.
void EndHalf(RuleHalves& h, int32_t at, int32_t rate, TapWriter& tap, ScanEnd& end) {
  const int64_t units = PulseUnits(at - h.start, rate);
  if (h.pending) {
    end.len = h.first + units;
    PutPulseBytes(tap, end.len);
  } else {
    h.first = units;
  }
  h.pending = !h.pending;
  h.start = at;
}

}  // namespace

ScanEnd ScanPulsesByRule(const std::vector<ByteSpan>& spans, int32_t treshold, bool first_high,
                         int32_t rate, TapWriter& tap) {
  ScanEnd end;
  RuleHalves halves;
  bool high = first_high;
  int32_t at = 0;  // the index of the sample read next
  for (const ByteSpan& s : spans) {
    for (size_t i = 0; i < s.length; ++i, ++at) {
      const bool is_high = s.data[i] > treshold;
      if (at == 0 || is_high == high) continue;
      EndHalf(halves, at, rate, tap, end);
      high = is_high;
    }
  }
  // The samples end the last half; a pulse without its second half gets one of no samples.
  end.cur = at;
  end.last = halves.pending ? halves.start : at;
  EndHalf(halves, at, rate, tap, end);
  if (halves.pending) EndHalf(halves, at, rate, tap, end);
  return end;
}

}  // namespace pulsein
