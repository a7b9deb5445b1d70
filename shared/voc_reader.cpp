#include "shared/voc_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "shared/helpers.h"
#include "shared/in_file.h"

namespace {

// Reads up to `n` bytes into `buf`, the bytes the file does not deliver left 0; false only
// when it delivers none at all. A field cut short by the end of the file still counts as read:
// the next read then finds the end.
bool ReadField(std::FILE* fh, uint8_t* buf, size_t n) {
  std::memset(buf, 0, n);
  return std::fread(buf, 1, n, fh) != 0;
}

}  // namespace

int ReadVOCType(std::FILE* fh, int32_t* len, int32_t* f, VocState& st) {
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
          if (length > 0 && std::fseek(fh, length, SEEK_CUR) != 0) return kVocEnd;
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
        if (length != 0 && std::fseek(fh, length, SEEK_CUR) != 0) return kVocEnd;
        break;
    }
  }
}

namespace {

// The loading walk of LoadVOC and MapVOC: checks the header text, finds the first sound block,
// prints the loading lines, and hands the sample count of every sound block to `take`, which
// consumes those samples at the file position and returns how many the file held (-1: give
// up). Returns the loader's result code, or -1 from `take`.
template <class Take>
int WalkVOC(std::FILE* fh, int64_t size, VocState& st, Take take) {
  char magic[20] = {};
  if (std::fread(magic, 1, 19, fh) == 0) return 3;
  if (std::strcmp(magic, "Creative Voice File") != 0) return 3;
  uint8_t ignored[7];
  (void)std::fread(ignored, 1, 7, fh);  // end-of-text byte, offset, version: not used
  int32_t count = 0;
  int res = ReadVOCType(fh, &count, &st.rate, st);
  if (res == kVocEnd) return 3;
  std::printf("\nSampling Rate: %5i Hz\n", st.rate);
  std::printf("Loading File (%d bytes) ...\n", static_cast<int>(size));
  size_t p = 0;
  while (res == kVocSound) {
    const int64_t got = take(count);
    if (got < 0) return -1;
    p += static_cast<size_t>(got);  // never negative, so p only moves forward
    if (got < count) break;         // the file ends inside the block
    int32_t throwaway = 0;
    res = ReadVOCType(fh, &count, &throwaway, st);
  }
  if (st.silence) std::printf("-- Warning: Silence blocks in file (Pauses will be wrong) !\n");
  std::printf("Actual RAW size of file in memory: %d bytes\n", static_cast<int>(p));
  st.rawlen = static_cast<int32_t>(p);
  return 0;
}

// Opens the VOC file `filename` into `in` and gives its length in `size`. Returns 0, or the
// loader's result code: 1 (cannot be opened), 3 (length unknown), 2 (over 2 GiB).
int OpenVOC(const std::string& filename, FilePtr& in, int64_t& size) {
  in = OpenInputFile(filename);
  if (!in) return 1;
  size = FileLength(in.get());
  if (size < 0) return 3;
  if (size > INT32_MAX) return 2;
  return 0;
}

}  // namespace

int LoadVOC(const std::string& filename, VocState& st) {
  FilePtr in;
  int64_t size = 0;
  if (const int res = OpenVOC(filename, in, size); res != 0) return res;
  std::FILE* fh = in.get();
  try {
    SizeInputBuffer(st.raw, static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return 2;
  }
  size_t filled = 0;
  return WalkVOC(fh, size, st, [&](int32_t count) -> int64_t {
    const size_t want = std::min(static_cast<size_t>(count), st.raw.size() - filled);
    const size_t got = std::fread(st.raw.data() + filled, 1, want, fh);
    filled += got;
    return static_cast<int64_t>(got);
  });
}

int MapVOC(const std::string& filename, size_t file_size, VocState& st,
           std::vector<VocSpan>& spans) {
  spans.clear();
  FilePtr in;
  int64_t size = 0;
  if (const int res = OpenVOC(filename, in, size); res != 0) return res;
  std::FILE* fh = in.get();
  if (static_cast<uint64_t>(size) != file_size) return -1;
  return WalkVOC(fh, size, st, [&](int32_t count) -> int64_t {
    const long at = std::ftell(fh);
    if (at < 0) return -1;
    // The bytes of the block that the file holds, as a read of them would deliver; the next
    // header is looked for after the whole declared block, where such a read leaves off.
    const size_t here = static_cast<size_t>(at);
    const size_t n = here >= file_size ? 0 : std::min(static_cast<size_t>(count), file_size - here);
    if (n > 0) spans.push_back({here, n});
    if (n == static_cast<size_t>(count) && count > 0 && std::fseek(fh, count, SEEK_CUR) != 0)
      return -1;
    return static_cast<int64_t>(n);
  });
}
