// Output files of the suite: written to a new temporary file beside the output and renamed over
// it when done, every write checked. A failure ends the run with an error that names the output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// True when both names lead to the same existing file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);

// Ends the run with "Output file <out> is the input file!" when `out` names the input file,
// before anything is written.
void RefuseSameFile(const std::string& input, const std::string& out);

// An output file owned for its lifetime. A regular file (or a name still free) is written to a
// temporary file in the output's folder, anonymous where the file system allows it, otherwise a
// hidden ".<name>.XXXXXX"; Close puts it in place of the output in one rename, so that the old
// file stays whole until then and a killed run leaves it untouched. A symbolic link as output
// name has the file it points to replaced. Outputs that are not regular files (a pipe, a device,
// a terminal) are written directly, and so is standard output ("-" or "/dev/stdout", see
// StandardOutputForData), which can seek only when it is a regular file written from its start.
//
// Destroyed while open (an error ending the run), the file written so far is put in place as on
// Close, unless a write to it failed: then it is removed and an older output stays as it was.
class OutFile {
 public:
  OutFile() = default;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  OutFile(OutFile&& other) noexcept;
  OutFile& operator=(OutFile&& other) noexcept;
  ~OutFile();

  // Opens the output `name` as described above. Error "Could not create file <name> !" when
  // the temporary file (or a direct output) cannot be created.
  void Create(const std::string& name);
  // Writes `len` bytes. Error "Could not write file <name> !" when not all were written.
  void Write(const void* data, size_t len);
  // Writes `alen` bytes at `a` and then `blen` at `b` past the stream's buffer, straight to the
  // kernel (in one call where it takes them whole): for writers of large pieces. Same error.
  void WriteDirect(const void* a, size_t alen, const void* b = nullptr, size_t blen = 0);
  // Writes `len` bytes at `offset` from the start without moving the write position (headers
  // filled in at the end). Same error, also for an output that cannot seek.
  void WriteAt(int64_t offset, const void* data, size_t len);
  // Moves the write position to `offset` from the start (for headers patched at the end).
  void Seek(int64_t offset);
  // True when the output can be written at any offset (a regular file): WriteAt and Seek work.
  bool CanSeek() const;
  // Flushes the file and puts it in place of the output; closes it. A failure to flush is the
  // same write error (and the temporary file is removed).
  void Close();
  // Closes the file without putting it in place: a temporary file is removed, an older output
  // stays as it was. For outputs that cannot be completed correctly.
  void Discard();
  bool IsOpen() const { return fh_ != nullptr; }
  // The open stream (nullptr when closed), for writers that hand whole ranges to the kernel;
  // they flush it first. It stays owned by this object.
  std::FILE* stream() const { return fh_; }
  const std::string& name() const { return name_; }

 private:
  // Marks the file as failed (removed when closed) and ends the run with the write error.
  [[noreturn]] void Fail();
  // Flushes, renames the temporary file into place and closes. Returns false on a failure
  // (the temporary file is then removed).
  bool Commit();
  void Reset();

  std::FILE* fh_ = nullptr;
  std::string name_;    // the output as named
  std::string target_;  // the file replaced: name_ with links resolved
  std::string temp_;    // the visible temporary file; empty when anonymous or direct
  bool direct_ = false;  // written directly, not through a temporary file
  bool stream_ = false;  // standard output that is no regular file written from its start
  bool failed_ = false;  // a write failed: never put in place
  int slot_ = -1;        // signal registry slot of temp_
};
