#include "shared/sampling.h"

#include <climits>
#include <utility>

#include "shared/error.h"
#include "shared/helpers.h"

int LoadSampling(const std::string& path, const SoundFileOptions& options, VocState& st) {
  if (IsSoundFile(path)) {
    SoundSamples s;
    const int result = LoadSoundFile(path, options, s);
    if (result != 0) return result;
    // Sample positions are counted in 32 bits.
    if (s.raw.size() > static_cast<size_t>(INT32_MAX)) return 2;
    st.raw = std::move(s.raw);
    st.rawlen = static_cast<int32_t>(st.raw.size());
    st.rate = s.rate;
    return 0;  // LoadSoundFile has inverted the samples already
  }
  // A VOC sampling has one channel: channel 1, or all channels mixed, is that channel.
  if (options.chan != 0 && options.chan != 1)
    Error(Format("Channel %d does not exist: the file has 1 channel(s)!", options.chan));
  const int result = LoadVOC(path, st);
  if (result == 0 && options.upside_down) {
    for (int32_t i = 0; i < st.rawlen; ++i)
      st.raw[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - st.raw[static_cast<size_t>(i)]);
  }
  return result;
}
