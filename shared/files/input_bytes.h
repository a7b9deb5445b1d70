// The one way the programs take in an input file: a regular file is mapped where it lies (or
// read whole), anything else readable ("-" for standard input, a pipe, a device) is read to its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/files/byte_span.h"
#include "shared/files/mapped_file.h"

// True when the input or output name `name` is "-": standard input or standard output.
inline bool IsStandardStream(const std::string& name) { return name == "-"; }

// Results of InputBytes::Open and Load, the codes of the suite's loaders.
inline constexpr int kInputLoaded = 0;
inline constexpr int kInputNotFound = 1;  // missing, a folder, or cannot be opened
inline constexpr int kInputNoMemory = 2;
inline constexpr int kInputWrongKind = 3;  // does not start with the expected bytes
inline constexpr int kInputTooLong = 4;    // a stream holds more than the reader's limit (LoadAtMost)

// The most bytes a stream (standard input, a pipe, a device) is read to when its reader has no
// limit of its own: an endless stream ends there instead of where memory runs out.
inline constexpr uint64_t kMaxStreamBytes = uint64_t{1} << 32;

// One input's bytes. Use: Open, then Head to check the header on the first bytes (a large file of
// another kind costs one small read), then Load for the whole input.
class InputBytes {
 public:
  InputBytes() = default;
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;
  // A moved input keeps its bytes where they lie; the source is left closed and empty.
  InputBytes(InputBytes&& other) noexcept { *this = std::move(other); }
  InputBytes& operator=(InputBytes&& other) noexcept;
  ~InputBytes();

  // Opens `name` ("-": standard input). The name is looked up first, so that a missing file is
  // known at once (a pipe then waits in open for its writer). Returns kInputLoaded, or
  // kInputNotFound for a name that does not exist, is a folder or cannot be opened.
  int Open(const std::string& name);
  // True once Open succeeded.
  bool is_open() const { return fd_ >= 0; }
  // True when the open input is a regular file (its size known, its bytes mappable).
  bool regular() const { return regular_; }
  // The input's size: the file's length for a regular file, the bytes read so far otherwise.
  int64_t size_hint() const { return regular_ ? file_size_ : static_cast<int64_t>(buf_.size()); }

  // The first `n` bytes (fewer when the input is shorter), for a header check; valid until
  // Load. A stream's bytes read here are kept for Load.
  ByteSpan Head(size_t n);

  // Takes in the whole input: a regular file is mapped when `map` is set and mapping works,
  // else read into an owned buffer (sized to the file, see SizeInputBuffer); a stream is read
  // to its end. Returns kInputLoaded, or kInputNoMemory when the buffer cannot be had, which
  // includes a stream of more than kMaxStreamBytes.
  int Load(bool map = true);
  // Load for a reader that takes at most `limit` bytes: a stream is read no further than one
  // byte past it, and one that holds more returns kInputTooLong. A regular file is loaded as by
  // Load: its length is known before it is read, and is the caller's to check.
  int LoadAtMost(uint64_t limit, bool map = true);

  // The next `n` bytes of a stream in order from its start (those Head took first), copied to
  // `buf`, or dropped when `buf` is null; returns how many there were, fewer only at its end.
  // For a loader that walks a stream as it arrives and keeps only part of it: the bytes read
  // here are not held (bytes() and ReadAt do not see them). Not for a regular file (returns 0).
  size_t ReadNext(void* buf, size_t n);
  // The bytes ReadNext has delivered or dropped so far.
  uint64_t read_next() const { return next_; }

  // Copies up to `n` bytes from `offset` into `buf` and returns how many there were: read from
  // the file itself for a regular file (nothing needs to be loaded, for decoders that read their
  // input piece by piece), from the bytes taken in (Head, Load) for a stream.
  size_t ReadAt(uint64_t offset, void* buf, size_t n);

  // The whole input after Load; valid while this object lives and holds it.
  ByteSpan bytes() const;
  bool mapped() const { return map_.data() != nullptr; }
  // The owned buffer (empty when mapped), for a loader that works in it in place; this object
  // then holds nothing.
  std::vector<uint8_t> TakeBuffer();
  // The mapping (empty when read), for an owner that keeps the bytes longer than this object.
  MappedFile TakeMapping() { return std::move(map_); }

 private:
  // Reads the stream until `want` bytes are held or it ends; false on a lack of memory.
  bool ReadStream(size_t want);

  int fd_ = -1;
  bool own_fd_ = false;
  bool regular_ = false;
  bool at_end_ = false;   // a stream was read to its end
  uint64_t next_ = 0;     // stream bytes ReadNext has delivered
  std::vector<uint8_t> ahead_;  // stream bytes ReadNext has read but not delivered yet,
  size_t ahead_pos_ = 0;        // from this index on
  int64_t file_size_ = 0;
  size_t head_len_ = 0;   // regular file: head bytes in head_
  uint8_t head_[64] = {};
  std::vector<uint8_t> buf_;
  MappedFile map_;
};

// Opens and loads `name` in one step, checking that it starts with `magic` (if given) before
// the whole is taken in. Returns the loader's code, as InputBytes::Open and Load.
int LoadInput(InputBytes& in, const std::string& name, std::string_view magic = {},
              bool map = true);
