/*
 * Gives fuzz harnesses in-memory files and process-wide limits through Linux calls. MemFile keeps
 * one descriptor open and names it through /proc/self/fd, so the name works only while the object
 * lives. Failures to set up or fill files abort the process.
 */
#include "fuzz/fuzz_input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

MemFile::MemFile() {
  fd_ = memfd_create("fuzz-input", 0);
  if (fd_ < 0) {
    std::perror("memfd_create");
    std::abort();
  }
  name_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemFile::~MemFile() { close(fd_); }

const std::string& MemFile::Fill(const uint8_t* data, size_t size) {
  // Emptying the file first keeps the tail of a longer earlier input from surviving.
  if (ftruncate(fd_, 0) != 0) std::abort();
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  return name_;
}

ScratchDir::ScratchDir() {
  std::string tmpl = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/rlmfuzz.XXXXXX");
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void QuietStdout() {
  std::fflush(stdout);
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    close(null);
  }
}

void LimitFileSize(uint64_t bytes) {
  // With the signal ignored, an oversized write fails with EFBIG instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{bytes, bytes};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::perror("setrlimit");
}
