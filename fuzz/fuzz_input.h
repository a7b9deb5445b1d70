// What every fuzz harness shares: the input bytes as a file that lives only in memory, for the
// loaders that take a file name, and a quiet standard output for the programs' progress texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// An anonymous in-memory file (memfd) whose contents are replaced per run. Its name() opens
// like any file name; nothing touches a disk.
class MemFile {
 public:
  MemFile();
  ~MemFile();
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;

  // Replaces the contents with `size` bytes at `data`; returns the name to open it by
  // (valid for the life of this MemFile).
  const std::string& Fill(const uint8_t* data, size_t size);
  const std::string& name() const { return name_; }

 private:
  int fd_ = -1;
  std::string name_;
};

// A private directory in memory (/dev/shm when there is one), for programs whose output goes
// through a temporary file beside it. Removed with its contents by the destructor.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sends the harness process's standard output to /dev/null and takes standard input from it,
// so key waits continue at once (libFuzzer reports on standard error). Call from
// LLVMFuzzerInitialize.
void QuietStdout();

// Limits every file the process writes to `bytes` (a longer write fails, as on a full disk),
// so that an input whose output never ends becomes a write error instead of a hang. Call it
// from the first run of a harness: libFuzzer sets its own SIGXFSZ handler after start-up.
void LimitFileSize(uint64_t bytes);
