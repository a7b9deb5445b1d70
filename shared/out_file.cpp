#include "shared/out_file.h"

#include <sys/stat.h>

#include <utility>

#include "shared/error.h"

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void RefuseSameFile(const std::string& input, const std::string& out) {
  if (SameFile(input, out)) Error("Output file " + out + " is the input file!");
}

OutFile::OutFile(OutFile&& other) noexcept
    : fh_(std::exchange(other.fh_, nullptr)), name_(std::move(other.name_)) {}

OutFile& OutFile::operator=(OutFile&& other) noexcept {
  if (this != &other) {
    if (fh_) std::fclose(fh_);
    fh_ = std::exchange(other.fh_, nullptr);
    name_ = std::move(other.name_);
  }
  return *this;
}

OutFile::~OutFile() {
  if (fh_) std::fclose(fh_);
}

void OutFile::Create(const std::string& name) {
  if (fh_) std::fclose(fh_);
  name_ = name;
  fh_ = std::fopen(name.c_str(), "wb");
  if (!fh_) Error("Could not create file " + name + " !");
  // The stream keeps the library's buffer of one file system block: when a write fails (a
  // full disk, a file size limit) the run stops at the same byte, after the same console
  // text, as it always did. Writers of large outputs hand over whole runs, which the library
  // passes straight to the kernel.
}

void OutFile::Write(const void* data, size_t len) {
  if (len == 0) return;
  if (!fh_ || std::fwrite(data, 1, len, fh_) != len) Error("Could not write file " + name_ + " !");
}

void OutFile::Seek(int64_t offset) {
  if (!fh_ || std::fseek(fh_, static_cast<long>(offset), SEEK_SET) != 0)
    Error("Could not write file " + name_ + " !");
}

void OutFile::Close() {
  if (!fh_) return;
  std::FILE* fh = std::exchange(fh_, nullptr);
  if (std::fclose(fh) != 0) Error("Could not write file " + name_ + " !");
}
