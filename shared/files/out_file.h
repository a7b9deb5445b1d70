// Output files of the suite: written to a new temporary file beside the output and put in its
// place when done, every write checked. A failure ends the run with an error that names the output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct stat;

// True when the input `input` and the output `out` are one existing file (same device and
// inode). The input "-" is standard input and an output that names standard output is that as
// the program got it; a standard stream counts only when both sides are regular files (a
// terminal or pipe shared by both is no file to lose).
bool SameFile(const std::string& input, const std::string& out);

// Ends the run with "Output file <out> is the input file!" when `out` names the input file,
// before anything is written.
void RefuseSameFile(const std::string& input, const std::string& out);

// Ends the run with "Output file <out> is a loop of symbolic links!" when following `out`'s
// links never ends: such a name is refused, not replaced by a file.
void RefuseLinkLoop(const std::string& out);

// Notes, for the output checks, that no file of the name `out` exists now (nothing when one
// does): an OutFile of that name created later in the process then replaces nothing, also not
// a file that appeared in between (Create ends the run with "Output file <out> exists: name
// the output or give /y to replace it").
void NoteOutputIfFree(const std::string& out);

// An output file owned for its lifetime. A regular file (or a name still free) is written to a
// temporary file in the output's folder, anonymous where the file system allows it, otherwise a
// hidden ".<name>.<pid>.XXXXXX" (see temp_name.h), locked while open; hidden files of this form
// that runs which are gone left behind are removed at Create. Close puts the file in place:
// over the old file in one rename where a file of the name existed at Create (the old file stays
// whole until then and a killed run leaves it untouched), else by a link or rename that never
// replaces a file that appeared meanwhile. The anonymous file has a name only between that link
// and the rename. The new file keeps the owner, group and mode of the file it replaces, as far
// as the process may set them. From just before the put-in-place to the end of the process the
// fatal signals are held (signals.h), so that a finished run ends as finished. A symbolic link
// as output name has the file it points to replaced; a loop of links is refused. Outputs that
// are not regular files (a pipe, a device, a terminal) are written directly, and so is standard
// output ("-" or "/dev/stdout", see StandardOutputForData), which can seek only when it is a
// regular file written from its start.
//
// Closed for a run that fails (CloseFailedRun, or destroyed while an error unwinds the run),
// the file written so far is put in place only where no file of its name existed: a failed run
// never replaces a file. Destroyed while open otherwise, it is put in place as on Close. A file
// whose write failed is always removed, and an older output stays as it was.
class OutFile {
 public:
  OutFile() = default;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  OutFile(OutFile&& other) noexcept;
  OutFile& operator=(OutFile&& other) noexcept;
  ~OutFile();

  // Opens the output `name` as described above. Error "Could not create file <name> !" when
  // the temporary file (or a direct output) cannot be created; the loop error of
  // RefuseLinkLoop; and the "exists" error of NoteOutputIfFree for a name that was found free
  // and is taken now.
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
  // same write error (and the temporary file is removed). Where no file of the name existed at
  // Create and one has appeared since, it stays and the run ends with "Output file <name>
  // exists: name the output or give /y to replace it" (the temporary file is removed).
  void Close();
  // Closes the file of a run that ends with status 1: puts it in place only where no file of
  // the name existed at Create (and none has appeared since), else removes it. Never ends the
  // run: the caller reports the failure.
  void CloseFailedRun();
  // Closes the file without putting it in place: a temporary file is removed, an older output
  // stays as it was. For outputs that cannot be completed correctly.
  void Discard();
  bool IsOpen() const { return fh_ != nullptr; }
  // The open stream (nullptr when closed), for writers that hand whole ranges to the kernel;
  // they flush it first. It stays owned by this object.
  std::FILE* stream() const { return fh_; }
  const std::string& name() const { return name_; }

 private:
  enum class Placed { kDone, kExists, kFailed };
  // Create's ways of opening: standard output as the program got it, and the temporary file
  // in target_'s folder; `old` is the file it is to replace (nullptr: none), kept alive by the
  // caller for the call.
  void OpenStandardOutput();
  void OpenTemporary(const struct stat* old);
  // Marks the file as failed (removed when closed) and ends the run with the write error.
  [[noreturn]] void Fail();
  // Closes an open file that was not closed by Close: the rule of the class comment.
  void CloseUnfinished();
  // Flushes, puts the temporary file in place and closes. Returns what came of it; the
  // temporary file is removed unless it was put in place.
  Placed Commit();
  // Puts the flushed temporary file in place (ReplaceOld or TakeFreeName), holding the fatal
  // signals from then on when that succeeds.
  Placed PutInPlace();
  // Renames the temporary file over target_ (the anonymous one linked to a hidden name first).
  Placed ReplaceOld();
  // Gives the temporary file the name target_ only while that name is free (kExists if not).
  Placed TakeFreeName();
  void Reset();

  std::FILE* fh_ = nullptr;
  std::string name_;    // the output as named
  std::string target_;  // the file replaced: name_ with links resolved
  std::string temp_;    // the visible temporary file; empty when anonymous or direct
  std::string prefix_;  // folder and start of this output's hidden names (temp_name.h)
  bool direct_ = false;  // written directly, not through a temporary file
  bool stream_ = false;  // standard output that is no regular file written from its start
  bool failed_ = false;  // a write failed: never put in place
  bool existed_ = false;  // a file of the name existed at Create: replaced, never by a failed run
  int slot_ = -1;        // signal registry slot of temp_
};
