#include "shared/formats/sound_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "shared/files/in_file.h"
#include "shared/formats/file_kind.h"
#include "shared/formats/sound_header.h"
#include "shared/run/console_out.h"
#include "shared/run/console_text.h"
#include "shared/run/error.h"

#ifdef RLM_HAVE_SNDFILE
#include <sndfile.h>
#endif

bool IsSoundHead(ByteSpan head) {
  const FileKind kind = SniffFile(head).kind;
  return kind == FileKind::kWav || kind == FileKind::kFlac || kind == FileKind::kAiff;
}

bool IsSoundFile(const std::string& path) {
  // Only a regular file is looked at: the bytes of a pipe would be gone for its reader.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::FILE* fh = std::fopen(path.c_str(), "rb");
  if (!fh) return false;
  unsigned char head[12] = {};
  size_t n = std::fread(head, 1, sizeof head, fh);
  std::fclose(fh);
  return IsSoundHead({head, n});
}

int LoadSoundFile(const std::string& path, const SoundFileOptions& options, SoundSamples& out) {
  return LoadSoundFileInChunks(path, options, out, 0);
}

int LoadSoundFileInChunks(const std::string& path, const SoundFileOptions& options,
                          SoundSamples& out, size_t chunk_frames) {
  InputBytes in;
  if (in.Open(path) != kInputLoaded) return 1;
  return LoadSoundInput(in, path, options, out, chunk_frames);
}

#ifdef RLM_HAVE_SNDFILE

bool SoundFileSupport() { return true; }

namespace {

// Closes the libsndfile handle on every way out.
struct SndHandle {
  SNDFILE* sf = nullptr;
  ~SndHandle() {
    if (sf) sf_close(sf);
  }
};

// libsndfile delivers every integer or float format scaled to the full 32-bit range, signed;
// its top 8 bits plus 128 are the unsigned 8-bit sample (exact for 8-bit unsigned sources).
uint8_t To8Bit(int64_t v) { return static_cast<uint8_t>((v >> 24) + 128); }

// Float samples (-1.0 to 1.0) keep the same rule: the top 8 bits of the value scaled to 2^31.
// A NaN sample (a damaged file) reads as silence.
int64_t FloatToInt(double d) {
  if (std::isnan(d)) return 0;
  double scaled = std::floor(d * 2147483648.0);
  if (scaled > 2147483647.0) return 2147483647;
  if (scaled < -2147483648.0) return -2147483648LL;
  return static_cast<int64_t>(scaled);
}

bool IsFloatFormat(int format) {
  int sub = format & SF_FORMAT_SUBMASK;
  return sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
}

// Appends the 8-bit sample of each of the `got` frames at `block` (`channels` values each) to
// `out`: the chosen channel, or all channels mixed (their sum divided by the count, rounded
// toward zero), brought to 8 bits and inverted when asked.
template <class T>
void AppendFrames(const T* block, sf_count_t got, int channels, const SoundFileOptions& options,
                  std::vector<uint8_t>& out) {
  for (sf_count_t f = 0; f < got; ++f) {
    const T* frame = block + static_cast<size_t>(f) * channels;
    auto sample = [&](int c) -> int64_t {
      if constexpr (std::is_same_v<T, double>)
        return FloatToInt(frame[c]);
      else
        return frame[c];
    };
    int64_t v;
    if (options.chan == 0) {
      int64_t sum = 0;
      for (int c = 0; c < channels; ++c) sum += sample(c);
      v = sum / channels;
    } else {
      v = sample(options.chan - 1);
    }
    const uint8_t s = To8Bit(v);
    out.push_back(options.upside_down ? static_cast<uint8_t>(255 - s) : s);
  }
}

// The input as libsndfile's virtual file: a regular file read where it lies, piece by piece,
// a stream from the bytes taken in.
struct VirtualFile {
  InputBytes& in;
  sf_count_t length = 0;
  sf_count_t pos = 0;
};

sf_count_t MemLength(void* user) { return static_cast<VirtualFile*>(user)->length; }

sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
  VirtualFile& f = *static_cast<VirtualFile*>(user);
  const sf_count_t len = f.length;
  sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? f.pos + offset : len + offset;
  if (to < 0) return -1;
  f.pos = to;
  return to;
}

sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
  VirtualFile& f = *static_cast<VirtualFile*>(user);
  if (count <= 0 || f.pos >= f.length) return 0;
  const size_t want = static_cast<size_t>(std::min(count, f.length - f.pos));
  const sf_count_t n = static_cast<sf_count_t>(f.in.ReadAt(static_cast<uint64_t>(f.pos), ptr, want));
  f.pos += n;
  return n;
}

sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t MemTell(void* user) { return static_cast<VirtualFile*>(user)->pos; }

// Samples of all channels the read buffer holds at a time: memory for the source stays small
// whatever the file's length and channel count.
constexpr size_t kChunkSamples = size_t{1} << 16;

}  // namespace

int LoadSoundInput(InputBytes& in, const std::string& path, const SoundFileOptions& options,
                   SoundSamples& out, size_t chunk_frames) {
  // A stream is taken in whole first; a regular file is decoded as it is read.
  if (!in.regular() && in.Load() != kInputLoaded) return 2;
  const int64_t flen = in.size_hint();

  SF_INFO info{};
  SndHandle h;
  VirtualFile source{in, flen, 0};
  SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
  h.sf = sf_open_virtual(&io, SFM_READ, &info, &source);
  if (!h.sf) return 3;
  if (info.samplerate <= 0) Error("The sampling has no sampling rate!");
  if (info.channels <= 0) return 3;
  if (options.chan < 0 || options.chan > info.channels)
    Error(Format("Channel %d does not exist: the file has %d channel(s)!", options.chan,
                 info.channels));
  const bool is_float = IsFloatFormat(info.format);

  out.rate = info.samplerate;
  ConsolePrintf("\nSampling Rate: %5i Hz\n", out.rate);
  ConsolePrintf("Loading File (%lld bytes) ...\n", static_cast<long long>(flen));

  out.raw.clear();
  // The frame count is the file's own claim: reserve no more than the file could hold, and no
  // more than the samples that can be counted.
  constexpr int64_t kMaxSamples = INT32_MAX;
  if (info.frames > 0)
    out.raw.reserve(static_cast<size_t>(std::min({info.frames, flen, kMaxSamples})));
  const int channels = info.channels;
  const size_t per_chunk =
      chunk_frames != 0 ? chunk_frames : std::max<size_t>(1, kChunkSamples / channels);
  const sf_count_t frames = static_cast<sf_count_t>(per_chunk);
  std::vector<int> block(is_float ? 0 : per_chunk * channels);
  std::vector<double> fblock(is_float ? per_chunk * channels : 0);
  sf_count_t got;
  while ((got = is_float ? sf_readf_double(h.sf, fblock.data(), frames)
                         : sf_readf_int(h.sf, block.data(), frames)) > 0) {
    // Sample positions are counted in 32 bits: the rest is not even read.
    if (static_cast<int64_t>(out.raw.size()) + got > kMaxSamples)
      InputTooLong(path, kMaxSamples, "samples");
    if (is_float)
      AppendFrames(fblock.data(), got, channels, options, out.raw);
    else
      AppendFrames(block.data(), got, channels, options, out.raw);
  }
  ConsolePrintf("Actual RAW size of file in memory: %d bytes\n", static_cast<int>(out.raw.size()));
  // A decoder error, or fewer frames than the file declares, is a damaged file: what came
  // before the damage is used, and the run knows its input to be incomplete.
  const int64_t have = static_cast<int64_t>(out.raw.size());
  // The decoder shortens the count of a cut WAV or AIFF file itself; the header tells.
  int64_t declared = DeclaredSoundFrames(in);
  if (info.frames > 0 && info.frames != SF_COUNT_MAX) declared = std::max<int64_t>(declared, info.frames);
  const bool short_read = have < declared;
  if (sf_error(h.sf) != SF_ERR_NO_ERROR || short_read) {
    Warning(Format("%s is damaged after sample %lld; the rest is left out", path.c_str(),
                   static_cast<long long>(have)));
    MarkIncomplete();
  }
  return 0;
}

#else

bool SoundFileSupport() { return false; }

int LoadSoundInput(InputBytes&, const std::string&, const SoundFileOptions&, SoundSamples&,
                   size_t) {
  Error("This program was built without WAV, FLAC and AIFF support (libsndfile)!");
}

#endif
