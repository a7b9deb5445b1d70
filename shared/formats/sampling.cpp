#include "shared/formats/sampling.h"

#include <climits>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "shared/formats/file_kind.h"
#include "shared/run/console_text.h"
#include "shared/run/error.h"

int LoadSampling(const std::string& path, const SoundFileOptions& options, VocState& st) {
  InputBytes in;
  return LoadSamplingInput(in, path, options, st);
}

int LoadSamplingInput(InputBytes& in, const std::string& path, const SoundFileOptions& options,
                      VocState& st, std::vector<ByteSpan>* spans) {
  if (spans) spans->clear();
  const bool opened = in.is_open() || in.Open(path) == kInputLoaded;
  // A sampling is known by its first bytes, whatever its name.
  if (opened && IsSoundHead(in.Head(12))) {
    // A stream is taken in whole before it is decoded, but no further than kMaxStreamBytes.
    if (!in.regular()) {
      const int res = in.LoadAtMost(kMaxStreamBytes);
      if (res == kInputTooLong) InputTooLong(path, static_cast<long long>(kMaxStreamBytes), "bytes");
      if (res != kInputLoaded) return 2;
    }
    SoundSamples s;
    const int result = LoadSoundInput(in, path, options, s);
    if (result != 0) return result;
    // Sample positions are counted in 32 bits.
    if (s.raw.size() > static_cast<size_t>(INT32_MAX)) InputTooLong(path, INT32_MAX, "samples");
    st.raw = std::move(s.raw);
    st.rawlen = static_cast<int32_t>(st.raw.size());
    st.rate = s.rate;
    return 0;  // LoadSoundInput has inverted the samples already
  }
  // A VOC sampling has one channel: channel 1, or all channels mixed, is that channel.
  if (options.chan != 0 && options.chan != 1)
    Error(Format("Channel %d does not exist: the file has 1 channel(s)!", options.chan));
  if (!opened) return 1;
  // A VOC file read as it is is used where it lies, when it can be mapped.
  if (spans && !options.upside_down && in.regular()) {
    if (SniffFile(in.Head(sizeof kVocMagic - 1)).kind == FileKind::kVoc && in.Load(true) == kInputLoaded &&
        in.mapped()) {
      const int result = MapVOC(path, in.bytes(), in.size_hint(), st, *spans);
      if (result != -1) return result;
      spans->clear();
      st = VocState{};
    }
  }
  const int result = LoadVocInput(in, path, st);
  if (result == 0 && options.upside_down) {
    for (int32_t i = 0; i < st.rawlen; ++i)
      st.raw[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - st.raw[static_cast<size_t>(i)]);
  }
  return result;
}

// Sixteen samples at a time where the threshold is a sample value, which spares the scan a
// mispredicted branch at almost every edge.
int32_t SkipSamples(const uint8_t* raw, int32_t cur, int32_t end, int32_t treshold, bool high) {
#ifdef __SSE2__
  if (treshold >= 0 && treshold <= 255) {
    // Unsigned "above" as a signed compare of the values moved by 0x80.
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i limit = _mm_set1_epi8(static_cast<char>(treshold ^ 0x80));
    while (end - cur >= 16) {
      const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + cur)), flip);
      unsigned above = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, limit)));
      const unsigned stop = high ? (~above & 0xFFFFu) : above;
      if (stop != 0) return cur + __builtin_ctz(stop);
      cur += 16;
    }
  }
#endif
  if (high)
    while (cur < end && raw[cur] > treshold) ++cur;
  else
    while (cur < end && raw[cur] <= treshold) ++cur;
  return cur;
}
