// Output files of the suite: created or truncated in binary mode, every write checked.
// A failure ends the run with an error that names the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// True when both names lead to the same existing file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);

// Ends the run with "Output file <out> is the input file!" when `out` names the input file,
// before anything is written.
void RefuseSameFile(const std::string& input, const std::string& out);

// An output file owned for its lifetime; closed (without further checks) on destruction.
class OutFile {
 public:
  OutFile() = default;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  OutFile(OutFile&& other) noexcept;
  OutFile& operator=(OutFile&& other) noexcept;
  ~OutFile();

  // Creates or truncates `name`. Error "Could not create file <name> !" on failure.
  void Create(const std::string& name);
  // Writes `len` bytes. Error "Could not write file <name> !" when not all were written.
  void Write(const void* data, size_t len);
  // Moves the write position to `offset` from the start (for headers patched at the end).
  void Seek(int64_t offset);
  // Flushes and closes; a failure to flush is the same write error.
  void Close();
  bool IsOpen() const { return fh_ != nullptr; }
  // The open stream (nullptr when closed), for writers that hand whole ranges to the kernel;
  // they flush it first. It stays owned by this object.
  std::FILE* stream() const { return fh_; }
  const std::string& name() const { return name_; }

 private:
  std::FILE* fh_ = nullptr;
  std::string name_;
};
