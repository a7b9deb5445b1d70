#include "shared/voc_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>

#include "shared/console_out.h"
#include "shared/error.h"
#include "shared/byte_fields.h"
#include "shared/in_file.h"

namespace {

// Reads up to `n` bytes into `buf`, the bytes the file does not deliver left 0; false only
// when it delivers none at all. A field cut short by the end of the file still counts as read:
// the next read then finds the end.
bool ReadField(VocBytes& fh, uint8_t* buf, size_t n) {
  std::memset(buf, 0, n);
  const size_t got = fh.Available(n);
  if (got != 0) std::memcpy(buf, fh.data + fh.pos, got);
  fh.pos += got;
  return got != 0;
}

// The length of the VOC header: the text, then end-of-text byte, offset, version and check.
constexpr size_t kVocHeaderLen = 26;
constexpr size_t kVocMagicLen = sizeof kVocMagic - 1;

// The mapped form is used when its pieces of samples hold at least this many on average.
constexpr uint64_t kMinPieceSamples = 64;

// True when the `n` bytes at `head` start with the header text.
bool HasVocMagic(const uint8_t* head, size_t n) {
  return n >= kVocMagicLen && std::memcmp(head, kVocMagic, kVocMagicLen) == 0;
}

}  // namespace

int ReadVOCType(VocBytes& fh, int32_t* len, int32_t* f, VocState& st) {
  for (;;) {
    uint8_t head[4];
    if (!ReadField(fh, head, 1) || !ReadField(fh, head + 1, 3)) return kVocEnd;
    const uint8_t type = head[0];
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
          fh.pos += static_cast<uint64_t>(length);
          *len = 0;
          return kVocSound;
        }
        // Type 1: time constant, pack byte; type 9: rate, then bits, channels, format, reserved.
        uint8_t fields[12];
        const size_t first = type == 1 ? 1 : 4;
        if (!ReadField(fh, fields, first) || !ReadField(fh, fields + first, fixed - first))
          return kVocEnd;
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
        fh.pos += static_cast<uint64_t>(length);
        break;
    }
  }
}

namespace {

// The loading walk of LoadVOC and MapVOC over the file's bytes `fh` (`size` is the file's
// length): checks the header text, finds the first sound block, prints the loading lines,
// and hands the sample count of every sound block to `take`, which consumes those samples at
// the position of `fh` and returns how many the file held. Returns the loader's result code.
template <class Take>
int WalkVOC(const std::string& filename, VocBytes& fh, int64_t size, VocState& st, Take take,
            bool quiet = false) {
  uint8_t magic[kVocMagicLen];
  if (!ReadField(fh, magic, sizeof magic) || !HasVocMagic(magic, sizeof magic)) return 3;
  uint8_t ignored[kVocHeaderLen - kVocMagicLen];
  (void)ReadField(fh, ignored, sizeof ignored);  // end-of-text byte, offset, version: not used
  int32_t count = 0;
  int res = ReadVOCType(fh, &count, &st.rate, st);
  if (res == kVocEnd) return 3;
  if (!quiet) {
    ConsolePrintf("\nSampling Rate: %5i Hz\n", st.rate);
    ConsolePrintf("Loading File (%lld bytes) ...\n", static_cast<long long>(size));
  }
  uint64_t p = 0;
  while (res == kVocSound) {
    const size_t got = take(count);
    p += got;
    if (got < static_cast<size_t>(count)) break;  // the file ends inside the block
    int32_t throwaway = 0;
    res = ReadVOCType(fh, &count, &throwaway, st);
  }
  st.rawlen = static_cast<int32_t>(std::min<uint64_t>(p, INT32_MAX));
  if (quiet) return 0;
  // Sample positions are counted in 32 bits.
  if (p > static_cast<uint64_t>(INT32_MAX)) InputTooLong(filename, INT32_MAX, "samples");
  if (st.silence) ConsolePrintf("-- Warning: Silence blocks in file (Pauses will be wrong) !\n");
  ConsolePrintf("Actual RAW size of file in memory: %d bytes\n", static_cast<int>(p));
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
  const int result = WalkVOC(filename, bytes, size, st, [&](int32_t count) -> size_t {
    const size_t n = bytes.Available(static_cast<uint64_t>(count));
    if (n != 0) std::memmove(st.raw.data() + filled, bytes.data + bytes.pos, n);
    filled += n;
    bytes.pos += n;
    return n;
  });
  // The buffer past the samples holds nothing, as a buffer filled by reading the samples would.
  std::fill(st.raw.begin() + static_cast<std::ptrdiff_t>(filled), st.raw.end(), uint8_t{0});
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
    const int res = WalkVOC(filename, bytes, size, probe, [&](int32_t count) -> size_t {
      const size_t n = bytes.Available(static_cast<uint64_t>(count));
      pieces += n > 0;
      bytes.pos += n;
      return n;
    }, true);
    if (res == 0 && pieces > 1 && static_cast<uint64_t>(probe.rawlen) < kMinPieceSamples * pieces)
      return -1;
  }
  VocBytes bytes{file, file_size};
  return WalkVOC(filename, bytes, size, st, [&](int32_t count) -> size_t {
    // The bytes of the block that the file holds; the next header is looked for after them.
    const size_t n = bytes.Available(static_cast<uint64_t>(count));
    if (n > 0) spans.push_back({file + bytes.pos, n});
    bytes.pos += n;
    return n;
  });
}
