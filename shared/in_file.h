// Input files of the suite: opened read-only in binary mode, and only when they are regular
// files, so that a folder or a device is treated like a file that cannot be opened.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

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
