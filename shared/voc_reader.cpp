#include "shared/voc_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "shared/byte_fields.h"
#include "shared/error.h"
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
    std::printf("\nSampling Rate: %5i Hz\n", st.rate);
    std::printf("Loading File (%lld bytes) ...\n", static_cast<long long>(size));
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
  if (st.silence) std::printf("-- Warning: Silence blocks in file (Pauses will be wrong) !\n");
  std::printf("Actual RAW size of file in memory: %d bytes\n", static_cast<int>(p));
  return 0;
}

// Opens the VOC file `filename` into `in` and gives its length in `size`. Returns 0, or the
// loader's result code: 1 (cannot be opened), 3 (length unknown).
int OpenVOC(const std::string& filename, FilePtr& in, int64_t& size) {
  in = OpenInputFile(filename);
  if (!in) return 1;
  size = FileLength(in.get());
  if (size < 0) return 3;
  return 0;
}

}  // namespace

int LoadVOC(const std::string& filename, VocState& st) {
  FilePtr in;
  int64_t size = 0;
  if (const int res = OpenVOC(filename, in, size); res != 0) return res;
  std::FILE* fh = in.get();
  // The header text first: a large file of another kind costs one small read.
  uint8_t head[kVocHeaderLen];
  const size_t head_len = std::fread(head, 1, sizeof head, fh);
  if (!HasVocMagic(head, head_len)) return 3;
  try {
    SizeInputBuffer(st.raw, static_cast<size_t>(std::max<int64_t>(size, head_len)));
  } catch (const std::bad_alloc&) {
    return 2;
  } catch (const std::length_error&) {
    return 2;
  }
  // The rest of the file in one read; the walk then moves every block's samples down to the
  // end of those before it, which never overtakes the walk's own position.
  std::memcpy(st.raw.data(), head, head_len);
  size_t have = head_len;
  if (head_len == sizeof head && st.raw.size() > have)
    have += std::fread(st.raw.data() + have, 1, st.raw.size() - have, fh);
  in.reset();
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

int MapVOC(const std::string& filename, const uint8_t* file, size_t file_size, VocState& st,
           std::vector<VocSpan>& spans) {
  spans.clear();
  FilePtr in;
  int64_t size = 0;
  if (const int res = OpenVOC(filename, in, size); res != 0) return res;
  if (static_cast<uint64_t>(size) != file_size) return -1;
  in.reset();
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
    if (n > 0) spans.push_back({static_cast<size_t>(bytes.pos), n});
    bytes.pos += n;
    return n;
  });
}
