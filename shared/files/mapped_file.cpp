#include "shared/files/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <utility>

namespace {

// A mapped input that another process shortens while the run reads it raises SIGBUS on the
// lost pages. The run then ends like any other failed read: an error line and status 1.
void InputVanished(int) {
  static const char kText[] = "\n-- Error: Input file changed while it was being read!\n";
  ssize_t ignored = write(1, kText, sizeof kText - 1);
  (void)ignored;
  _exit(1);
}

void CatchVanishedInput() {
  static const bool installed = [] {
    struct sigaction sa {};
    sa.sa_handler = InputVanished;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, nullptr);
    return true;
  }();
  (void)installed;
}

}  // namespace

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Reset();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() { Reset(); }

void MappedFile::Reset() {
  if (data_) munmap(const_cast<uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

bool MappedFile::MapDescriptor(int fd, size_t n) {
  Reset();
  if (n == 0) return false;
  // The pages of a file of usual size are mapped up front: the decoders read the whole input,
  // and a read of every page on demand costs a fault each. A very large file is left to be
  // read as it is used, which spares the memory and the wait for the parts never looked at.
  constexpr size_t kPopulateUpTo = size_t{1} << 30;
  const int flags = MAP_PRIVATE | (n <= kPopulateUpTo ? MAP_POPULATE : 0);
  void* p = mmap(nullptr, n, PROT_READ, flags, fd, 0);
  if (p == MAP_FAILED) return false;
  CatchVanishedInput();
  data_ = static_cast<const uint8_t*>(p);
  size_ = n;
  return true;
}
