// The one way the programs take in an input file: a regular file is mapped where it lies (or
// read whole), anything else readable ("-" for standard input, a pipe, a device) is read to its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/mapped_file.h"

// A stretch of bytes held elsewhere: `length` bytes at `data`, kept alive by their owner.
struct ByteSpan {
  const uint8_t* data = nullptr;
  size_t length = 0;
};

// True when the input or output name `name` is "-": standard input or standard output.
inline bool IsStandardStream(const std::string& name) { return name == "-"; }

// Results of InputBytes::Open and Load, the codes of the suite's loaders.
inline constexpr int kInputLoaded = 0;
inline constexpr int kInputNotFound = 1;  // missing, a folder, or cannot be opened
inline constexpr int kInputNoMemory = 2;
inline constexpr int kInputWrongKind = 3;  // does not start with the expected bytes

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
  // to its end. Returns kInputLoaded, or kInputNoMemory when the buffer cannot be had.
  int Load(bool map = true);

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
