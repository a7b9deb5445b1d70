// The buffer a whole input is read into (see input_bytes.h, the programs' input layer), and a
// plain stream on a regular file, for looking at the start of an existing output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct FileCloser {
  void operator()(std::FILE* fh) const {
    if (fh) std::fclose(fh);
  }
};

// An open input file, closed when it goes out of scope.
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens `name` for binary reading. Returns null when it cannot be opened or is not a regular
// file (a folder, a device, a pipe).
FilePtr OpenInputFile(const std::string& name);

// Sizes `buf` to `n` zero bytes, the buffer a whole input file is read into. A large buffer is
// first marked for huge pages where the system offers them, which makes filling it several
// times cheaper. Throws std::bad_alloc or std::length_error like std::vector::assign.
void SizeInputBuffer(std::vector<uint8_t>& buf, size_t n);

