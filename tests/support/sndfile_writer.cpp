/*
 * Writes interleaved samples through libsndfile, or compiles to a stub that returns false, so
 * callers link in both builds.
 */
#include "support/sndfile_writer.h"

#ifdef RLM_HAVE_SNDFILE
#include <sndfile.h>

bool WriteSndfile(const std::string& path, int format, int channels, int rate,
                  const std::vector<int32_t>& frames) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!sf) return false;
  const sf_count_t n = static_cast<sf_count_t>(frames.size() / static_cast<size_t>(channels));
  const bool ok = sf_writef_int(sf, frames.data(), n) == n;
  // The close comes first in the condition, so the handle is released even after a short write.
  return sf_close(sf) == 0 && ok;
}

#else

bool WriteSndfile(const std::string&, int, int, int, const std::vector<int32_t>&) { return false; }

#endif
