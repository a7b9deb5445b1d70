#include "shared/formats/voc_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>

#include "shared/files/in_file.h"
#include "shared/formats/byte_fields.h"
#include "shared/run/console_out.h"
#include "shared/run/console_text.h"
#include "shared/run/error.h"

namespace {

// Reads up to `n` bytes into `buf`, the bytes the file does not deliver left 0; returns how many
// it delivered. A field cut short by the end of the file still counts as read: the next read
// then finds the end.
size_t ReadField(VocBytes& fh, uint8_t* buf, size_t n) {
  std::memset(buf, 0, n);
  const size_t got = fh.Available(n);
  if (got != 0) std::memcpy(buf, fh.data + fh.pos, got);
  fh.pos += got;
  return got;
}

// Steps over `n` bytes (the position may pass the end); returns how many the file held.
uint64_t Step(VocBytes& fh, uint64_t n) {
  const uint64_t held = fh.Available(n);
  fh.pos += n;
  return held;
}

// The length of the VOC header: the text, then end-of-text byte, offset, version and check.
constexpr size_t kVocHeaderLen = 26;
constexpr size_t kVocMagicLen = sizeof kVocMagic - 1;

// The mapped form is used when its pieces of samples hold at least this many on average.
constexpr uint64_t kMinPieceSamples = 64;

// Sample positions are counted in 32 bits.
constexpr uint64_t kMaxSamples = INT32_MAX;

// True when the `n` bytes at `head` start with the header text.
bool HasVocMagic(const uint8_t* head, size_t n) {
  return n >= kVocMagicLen && std::memcmp(head, kVocMagic, kVocMagicLen) == 0;
}

// A VOC file on a stream, walked as its bytes arrive: the loader keeps the samples, every other
// byte is read and dropped, so that memory holds no more than the samples. A stream of more
// than `limit` bytes ends the run with the error that names the input too long.
struct VocStream {
  InputBytes& in;
  const std::string& name;
  uint64_t limit = kMaxStreamBytes;
  bool cut = false;  // as VocBytes::cut
};

void CheckStreamLength(const VocStream& s) {
  if (s.in.read_next() > s.limit) InputTooLong(s.name, static_cast<long long>(s.limit), "bytes");
}

size_t ReadField(VocStream& s, uint8_t* buf, size_t n) {
  std::memset(buf, 0, n);
  const size_t got = s.in.ReadNext(buf, n);
  CheckStreamLength(s);
  return got;
}

uint64_t Step(VocStream& s, uint64_t n) {
  const uint64_t got = s.in.ReadNext(nullptr, static_cast<size_t>(n));
  CheckStreamLength(s);
  return got;
}

// ReadVOCType over the bytes of a file in memory (VocBytes) or of a stream (VocStream).
template <class Source>
int ReadBlock(Source& fh, int32_t* len, int32_t* f, VocState& st) {
  for (;;) {
    uint8_t head[4];
    if (ReadField(fh, head, 1) == 0) return kVocEnd;
    const uint8_t type = head[0];
    const size_t got = ReadField(fh, head + 1, 3);
    // The file ends inside the header: only the terminator needs no length.
    if (got < 3 && type != 0) fh.cut = true;
    if (got == 0) return kVocEnd;
    int32_t length = Get3(head + 1);
    switch (type) {
      case 0:
        *len = 0;
        return kVocTerminator;
      case 1:
      case 9: {
        const int32_t fixed = type == 1 ? 2 : 12;
        if (length < fixed) {
          // Too short for its own fixed fields: step over the body as declared, no samples.
          if (Step(fh, static_cast<uint64_t>(length)) < static_cast<uint64_t>(length)) fh.cut = true;
          *len = 0;
          return kVocSound;
        }
        // Type 1: time constant, pack byte; type 9: rate, then bits, channels, format, reserved.
        uint8_t fields[12];
        const size_t first = type == 1 ? 1 : 4;
        const size_t a = ReadField(fh, fields, first);
        const size_t b = a == 0 ? 0 : ReadField(fh, fields + first, fixed - first);
        if (a + b < static_cast<size_t>(fixed)) fh.cut = true;
        if (a == 0 || b == 0) return kVocEnd;
        *f = type == 1 ? 1000000 / (256 - fields[0]) : Get4(fields);
        *len = length - fixed;
        return kVocSound;
      }
      case 2:
        *len = length;
        return kVocSound;
      case 3:
        st.silence = 1;
        [[fallthrough]];
      default:
        if (Step(fh, static_cast<uint64_t>(length)) < static_cast<uint64_t>(length)) fh.cut = true;
        break;
    }
  }
}

}  // namespace

int ReadVOCType(VocBytes& fh, int32_t* len, int32_t* f, VocState& st) {
  return ReadBlock(fh, len, f, st);
}

namespace {

// The loading walk of every VOC loader over `fh` (VocBytes or VocStream): checks the header
// text, finds the first sound block and hands the sample count of every sound block to `take`,
// which consumes those samples at the position of `fh` and returns how many the file held.
// Stores the samples found in `samples` (st.rawlen: as many as can be counted) and returns 0,
// or 3 (not a VOC file, or no sound block or terminator). Prints nothing.
template <class Source, class Take>
int WalkVOC(Source& fh, VocState& st, Take take, uint64_t& samples) {
  uint8_t magic[kVocMagicLen];
  if (ReadField(fh, magic, sizeof magic) == 0 || !HasVocMagic(magic, sizeof magic)) return 3;
  uint8_t ignored[kVocHeaderLen - kVocMagicLen];
  (void)ReadField(fh, ignored, sizeof ignored);  // end-of-text byte, offset, version: not used
  int32_t count = 0;
  int res = ReadBlock(fh, &count, &st.rate, st);
  if (res == kVocEnd) return 3;
  uint64_t p = 0;
  while (res == kVocSound) {
    const size_t got = take(count);
    p += got;
    if (got < static_cast<size_t>(count)) {
      fh.cut = true;  // the file ends inside the block
      break;
    }
    int32_t throwaway = 0;
    res = ReadBlock(fh, &count, &throwaway, st);
  }
  samples = p;
  st.rawlen = static_cast<int32_t>(std::min<uint64_t>(p, kMaxSamples));
  return 0;
}

// The loading lines of a walked file of `size` bytes holding `samples` samples: the sampling
// rate, the file length, then the error that ends a run of more samples than can be counted,
// the silence warning, the loaded size, and for a file cut inside a block (`cut`) the warning
// that names it damaged, which marks the run incomplete.
void ReportLoaded(const std::string& filename, int64_t size, const VocState& st, uint64_t samples,
                  bool cut) {
  ConsolePrintf("\nSampling Rate: %5i Hz\n", st.rate);
  ConsolePrintf("Loading File (%lld bytes) ...\n", static_cast<long long>(size));
  if (samples > kMaxSamples) InputTooLong(filename, INT32_MAX, "samples");
  if (st.silence) ConsolePrintf("-- Warning: Silence blocks in file (Pauses will be wrong) !\n");
  ConsolePrintf("Actual RAW size of file in memory: %d bytes\n", static_cast<int>(samples));
  if (cut) {
    Warning(Format("%s is damaged after sample %lld; the rest is left out", filename.c_str(),
                   static_cast<long long>(samples)));
    MarkIncomplete();
  }
}

// LoadVocInput of a stream, whose header text has been checked: walked as it arrives (see
// VocStream), the samples read into st.raw, which ends up holding them and nothing more. The
// rest of the stream after the terminator is read and counted too, as a file's length is.
int LoadVocStream(InputBytes& in, const std::string& filename, VocState& st) {
  VocStream source{in, filename};
  st.raw.clear();
  bool no_memory = false;
  uint64_t samples = 0;
  const int result = WalkVOC(source, st, [&](int32_t count) -> size_t {
    // One sample past the limit tells a sampling that is too long from one that ends there.
    const size_t have = st.raw.size();
    const size_t want = static_cast<size_t>(std::min<uint64_t>(
        static_cast<uint64_t>(count), kMaxSamples + 1 - have));
    try {
      st.raw.resize(have + want);
    } catch (const std::bad_alloc&) {
      no_memory = true;
    } catch (const std::length_error&) {
      no_memory = true;
    }
    if (no_memory) return 0;
    const size_t got = in.ReadNext(st.raw.data() + have, want);
    st.raw.resize(have + got);
    if (st.raw.size() > kMaxSamples) InputTooLong(filename, INT32_MAX, "samples");
    CheckStreamLength(source);
    return got;
  }, samples);
  if (no_memory) return 2;
  if (result != 0) return result;
  constexpr size_t kDrainStep = size_t{1} << 20;
  while (in.ReadNext(nullptr, kDrainStep) == kDrainStep) CheckStreamLength(source);
  ReportLoaded(filename, static_cast<int64_t>(in.read_next()), st, samples, source.cut);
  return 0;
}

}  // namespace

int LoadVOC(const std::string& filename, VocState& st) {
  InputBytes in;
  if (in.Open(filename) != kInputLoaded) return 1;
  return LoadVocInput(in, filename, st);
}

int LoadVocInput(InputBytes& in, const std::string& filename, VocState& st) {
  // The header text first: a large file of another kind costs one small read.
  const ByteSpan head = in.Head(kVocHeaderLen);
  if (!HasVocMagic(head.data, head.length)) return 3;
  if (!in.regular()) return LoadVocStream(in, filename, st);
  if (in.Load(false) != kInputLoaded) return 2;
  const int64_t size = in.size_hint();
  // The walk moves every block's samples down to the end of those before it, in the read
  // buffer, which never overtakes the walk's own position.
  const size_t have = in.bytes().length;
  st.raw = in.TakeBuffer();
  try {
    // Sized to the file, as a buffer it was read into: a file cut meanwhile leaves zeros.
    if (st.raw.size() < static_cast<size_t>(size)) st.raw.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return 2;
  } catch (const std::length_error&) {
    return 2;
  }
  VocBytes bytes{st.raw.data(), have};
  size_t filled = 0;
  uint64_t samples = 0;
  const int result = WalkVOC(bytes, st, [&](int32_t count) -> size_t {
    const size_t n = bytes.Available(static_cast<uint64_t>(count));
    if (n != 0) std::memmove(st.raw.data() + filled, bytes.data + bytes.pos, n);
    filled += n;
    bytes.pos += n;
    return n;
  }, samples);
  // The buffer past the samples holds nothing, as a buffer filled by reading the samples would.
  std::fill(st.raw.begin() + static_cast<std::ptrdiff_t>(filled), st.raw.end(), uint8_t{0});
  if (result == 0) ReportLoaded(filename, size, st, samples, bytes.cut);
  return result;
}

int MapVOC(const std::string& filename, ByteSpan file_bytes, int64_t size, VocState& st,
           std::vector<ByteSpan>& spans) {
  spans.clear();
  const uint8_t* file = file_bytes.data;
  const size_t file_size = file_bytes.length;
  if (size < 0 || static_cast<uint64_t>(size) != file_size) return -1;
  // A quiet walk first: samples in many small pieces (a file of tiny blocks) cost more as a
  // list of pieces than as a copy, which the caller then makes by reading the file.
  {
    VocState probe;
    VocBytes bytes{file, file_size};
    size_t pieces = 0;
    uint64_t samples = 0;
    const int res = WalkVOC(bytes, probe, [&](int32_t count) -> size_t {
      const size_t n = bytes.Available(static_cast<uint64_t>(count));
      pieces += n > 0;
      bytes.pos += n;
      return n;
    }, samples);
    if (res == 0 && pieces > 1 && static_cast<uint64_t>(probe.rawlen) < kMinPieceSamples * pieces)
      return -1;
  }
  VocBytes bytes{file, file_size};
  uint64_t samples = 0;
  const int result = WalkVOC(bytes, st, [&](int32_t count) -> size_t {
    // The bytes of the block that the file holds; the next header is looked for after them.
    const size_t n = bytes.Available(static_cast<uint64_t>(count));
    if (n > 0) spans.push_back({file + bytes.pos, n});
    bytes.pos += n;
    return n;
  }, samples);
  if (result == 0) ReportLoaded(filename, size, st, samples, bytes.cut);
  return result;
}
