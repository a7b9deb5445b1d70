// A whole input file mapped read-only into memory, for the input layer (input_bytes.h): the
// file's own cached pages are used, so nothing is zero-filled or copied.
#pragma once

#include <cstddef>
#include <cstdint>

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  ~MappedFile();

  // Maps the first `size` bytes of the open regular file `fd` (which the caller keeps and
  // closes). False (and nothing mapped) when `size` is 0 or the mapping fails.
  bool MapDescriptor(int fd, size_t size);
  // Unmaps the file.
  void Reset();

  // The file's bytes, valid while this object holds the mapping; null when nothing is mapped.
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};
