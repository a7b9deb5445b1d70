#include "shared/files/out_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <utility>
#include <vector>

#include "shared/files/input_bytes.h"
#include "shared/files/temp_name.h"
#include "shared/run/console_out.h"
#include "shared/run/error.h"
#include "shared/run/signals.h"

namespace {

// What the input or output `name` is: standard input for the input "-", standard output as
// the program got it for an output that names it, else the file of that name. False when it
// cannot be told; `stream` says that a standard stream was looked at.
bool StatOf(const std::string& name, bool is_input, struct stat& st, bool& stream) {
  stream = is_input ? IsStandardStream(name) : NamesStandardOutput(name);
  if (!stream) return stat(name.c_str(), &st) == 0;
  return fstat(is_input ? 0 : StandardOutputForData(), &st) == 0;
}

}  // namespace

bool SameFile(const std::string& input, const std::string& out) {
  struct stat in {}, to {};
  bool in_stream = false, out_stream = false;
  if (!StatOf(input, true, in, in_stream) || !StatOf(out, false, to, out_stream)) return false;
  // A terminal or a pipe that both standard streams share is no file that could be lost.
  if ((in_stream || out_stream) && (!S_ISREG(in.st_mode) || !S_ISREG(to.st_mode))) return false;
  return in.st_dev == to.st_dev && in.st_ino == to.st_ino;
}

void RefuseSameFile(const std::string& input, const std::string& out) {
  if (SameFile(input, out)) Error("Output file " + out + " is the input file!");
}

namespace {

// The output names that NoteOutputIfFree found free.
std::vector<std::string>& FreeOutputs() {
  static std::vector<std::string> names;
  return names;
}

bool WasFree(const std::string& out) {
  const std::vector<std::string>& names = FreeOutputs();
  return std::find(names.begin(), names.end(), out) != names.end();
}

// Ends the run for an output whose name another file took while the run worked.
[[noreturn]] void RefuseTakenName(const std::string& out) {
  Error("Output file " + out + " exists: name the output or give /y to replace it");
}

}  // namespace

void NoteOutputIfFree(const std::string& out) {
  struct stat st {};
  if (stat(out.c_str(), &st) != 0 && errno == ENOENT && !WasFree(out)) FreeOutputs().push_back(out);
}

void RefuseLinkLoop(const std::string& out) {
  if (IsStandardStream(out)) return;
  struct stat st {};
  if (stat(out.c_str(), &st) != 0 && errno == ELOOP)
    Error("Output file " + out + " is a loop of symbolic links!");
}

namespace {

// The folder part of `path` ("." when it has none).
std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// `name` with its symbolic links followed, as far as they lead (a link to a file that does not
// exist yet leads to that name). Gives up after as many steps as the kernel would. Sets
// `via_proc` when a link led into /proc (a descriptor of the process, as /dev/stdout is).
std::string FollowLinks(const std::string& name, bool& via_proc) {
  via_proc = false;
  std::string path = name;
  for (int step = 0; step < 40; ++step) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char buf[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return path;
    const std::string link(buf, static_cast<size_t>(n));
    std::string folder = Folder(path);
    if (char* real = realpath(folder.c_str(), nullptr)) {
      folder = real;
      std::free(real);
    }
    path = link[0] == '/' ? link : folder + "/" + link;
    if (StartsWith(folder, "/proc/") || StartsWith(path, "/proc/")) via_proc = true;
  }
  return path;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// An anonymous file can be given a name only through /proc/self/fd.
bool CanNameAnonymousFiles() {
  static const bool can = access("/proc/self/fd", X_OK) == 0;
  return can;
}

// Gives the new file `fd` the owner and group of the file `old` it replaces, as far as the
// process may (at least the group where only that is allowed); else they stay the runner's.
void KeepOwner(int fd, const struct stat& old) {
  struct stat now {};
  if (fstat(fd, &now) != 0 || (now.st_uid == old.st_uid && now.st_gid == old.st_gid)) return;
  if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // Not allowed: the file keeps the runner's owner and group.
  }
}

// Six characters for a unique file name.
std::string RandomSuffix() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    const auto seed = static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr));
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string s;
  for (unsigned char b : bytes) s += kChars[b % (sizeof kChars - 1)];
  return s;
}

// Hooks for the suite's process tests, read once from the environment. RLM_TEST_NAMED_TEMP=1:
// the hidden named temporary file even where anonymous files work. RLM_TEST_SIGNAL_AT=<n>:<sig>:
// the process raises signal <sig> once <n> bytes have been written to its outputs.
struct TestHooks {
  bool named_temp = false;
  uint64_t signal_at = 0;
  int signal = 0;
  uint64_t written = 0;
};

TestHooks& Hooks() {
  static TestHooks hooks = [] {
    TestHooks h;
    const char* named = std::getenv("RLM_TEST_NAMED_TEMP");
    h.named_temp = named && named[0] == '1';
    if (const char* at = std::getenv("RLM_TEST_SIGNAL_AT")) {
      unsigned long long n = 0;
      int sig = 0;
      if (std::sscanf(at, "%llu:%d", &n, &sig) == 2) {
        h.signal_at = n;
        h.signal = sig;
      }
    }
    return h;
  }();
  return hooks;
}

void CountWritten(size_t len) {
  TestHooks& h = Hooks();
  if (h.signal == 0) return;
  h.written += len;
  if (h.written >= h.signal_at) raise(h.signal);
}

}  // namespace

OutFile::OutFile(OutFile&& other) noexcept { *this = std::move(other); }

OutFile& OutFile::operator=(OutFile&& other) noexcept {
  if (this != &other) {
    CloseUnfinished();
    fh_ = std::exchange(other.fh_, nullptr);
    name_ = std::move(other.name_);
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    prefix_ = std::move(other.prefix_);
    direct_ = other.direct_;
    stream_ = other.stream_;
    failed_ = other.failed_;
    existed_ = other.existed_;
    slot_ = std::exchange(other.slot_, -1);
    other.temp_.clear();
  }
  return *this;
}

OutFile::~OutFile() { CloseUnfinished(); }

void OutFile::CloseUnfinished() {
  if (!fh_) return;
  if (failed_)
    Discard();
  else if (std::uncaught_exceptions() > 0)
    CloseFailedRun();  // an error is ending the run
  else
    Commit();
}

void OutFile::Reset() {
  fh_ = nullptr;
  ForgetTempFile(slot_);
  slot_ = -1;
  temp_.clear();
}

void OutFile::Create(const std::string& name) {
  CloseUnfinished();
  // A new output after one was put in place: fatal signals take their course again.
  ReleaseFatalSignals();
  name_ = name;
  failed_ = false;
  direct_ = false;
  stream_ = false;
  existed_ = false;
  if (NamesStandardOutput(name)) return OpenStandardOutput();
  RefuseLinkLoop(name);
  bool via_proc = false;
  target_ = FollowLinks(name, via_proc);
  struct stat st {};
  const bool exists = stat(target_.c_str(), &st) == 0;
  struct stat named {};
  const bool reached = stat(name.c_str(), &named) == 0;
  // Devices, pipes and terminals, and the descriptors the process was given (/dev/stdout and
  // the like, whatever they lead to), cannot be replaced: they are written where they are.
  if ((exists && !S_ISREG(st.st_mode)) || (reached && !S_ISREG(named.st_mode)) || via_proc ||
      StartsWith(name, "/proc/")) {
    direct_ = true;
    fh_ = std::fopen(name.c_str(), "wb");
    if (!fh_) Error("Could not create file " + name + " !");
    return;
  }
  // A file the user may not write stays protected, although its folder would allow a rename.
  if (exists && access(target_.c_str(), W_OK) != 0) Error("Could not create file " + name + " !");
  // A file that appeared since the output checks found the name free is another run's.
  if (exists && WasFree(name)) RefuseTakenName(name);
  existed_ = exists;
  OpenTemporary(exists ? &st : nullptr);
}

void OutFile::OpenStandardOutput() {
  // Standard output as the program got it (the console may have moved to standard error).
  direct_ = true;
  const int fd = fcntl(StandardOutputForData(), F_DUPFD_CLOEXEC, 3);
  fh_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!fh_) {
    if (fd >= 0) close(fd);
    Error("Could not create file " + name_ + " !");
  }
  // Gone back in only when it is a regular file written from its start; a pipe, a device or
  // a file appended to is a stream.
  struct stat out {};
  const int flags = fcntl(fd, F_GETFL);
  stream_ = fstat(fd, &out) != 0 || !S_ISREG(out.st_mode) || lseek(fd, 0, SEEK_CUR) != 0 ||
            flags < 0 || (flags & O_APPEND) != 0;
}

void OutFile::OpenTemporary(const struct stat* old) {
  const mode_t mode = old ? (old->st_mode & 07777) : NewFileMode();
  const std::string folder = Folder(target_);
  const std::string prefix = TempNamePrefix(folder, BaseName(target_));
  RemoveLeftoverTempFiles(folder, prefix);
  prefix_ = folder + "/" + prefix;
  int fd = -1;
  if (CanNameAnonymousFiles() && !Hooks().named_temp) fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // No anonymous files here: a hidden name beside the output, removed on a fatal signal.
    std::string templ = TempNameTemplate(prefix_);
    fd = mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0) Error("Could not create file " + name_ + " !");
    temp_ = templ;
    slot_ = RememberTempFile(temp_.c_str());
  }
  // Held while the file is open: a later run removes only the hidden files nobody holds.
  LockTempFile(fd);
  // The owner first: changing it may clear the set-id bits of the mode.
  if (old) KeepOwner(fd, *old);
  fchmod(fd, mode);
  fh_ = fdopen(fd, "w+b");
  if (!fh_) {
    close(fd);
    if (!temp_.empty()) unlink(temp_.c_str());
    Reset();
    Error("Could not create file " + name_ + " !");
  }
  // The stream keeps the library's buffer of one file system block, so that a write that
  // fails (a full disk, a file size limit) stops the run at a block's byte, after the console
  // text of the blocks written before it. Writers of large outputs hand over whole runs, which the library
  // passes straight to the kernel.
}

void OutFile::Fail() {
  failed_ = true;
  Discard();
  Error("Could not write file " + name_ + " !");
}

void OutFile::Write(const void* data, size_t len) {
  if (len == 0) return;
  if (!fh_) Error("Could not write file " + name_ + " !");
  if (std::fwrite(data, 1, len, fh_) != len) Fail();
  CountWritten(len);
}

void OutFile::WriteDirect(const void* a, size_t alen, const void* b, size_t blen) {
  if (!fh_) Error("Could not write file " + name_ + " !");
  if (std::fflush(fh_) != 0) Fail();
  const int fd = fileno(fh_);
  iovec v[2] = {{const_cast<void*>(a), alen}, {const_cast<void*>(b), blen}};
  iovec* next = v;
  int count = 2;
  while (count != 0) {
    if (next->iov_len == 0) {
      ++next;
      --count;
      continue;
    }
    const ssize_t put = writev(fd, next, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) Fail();
    // Step over what went out; a piece written in part continues where it stopped.
    size_t done = static_cast<size_t>(put);
    while (count != 0 && done >= next->iov_len) {
      done -= next->iov_len;
      ++next;
      --count;
    }
    if (count != 0) {
      next->iov_base = static_cast<uint8_t*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
  CountWritten(alen + blen);
}

void OutFile::WriteAt(int64_t offset, const void* data, size_t len) {
  if (!fh_) Error("Could not write file " + name_ + " !");
  if (std::fflush(fh_) != 0) Fail();
  const int fd = fileno(fh_);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (len != 0) {
    const ssize_t put = pwrite(fd, p, len, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) Fail();
    p += put;
    len -= static_cast<size_t>(put);
    offset += put;
  }
}

void OutFile::Seek(int64_t offset) {
  if (!fh_) Error("Could not write file " + name_ + " !");
  if (fseeko(fh_, static_cast<off_t>(offset), SEEK_SET) != 0) Fail();
}

bool OutFile::CanSeek() const {
  if (!fh_) return false;
  return !direct_ || (!stream_ && lseek(fileno(fh_), 0, SEEK_CUR) >= 0);
}

OutFile::Placed OutFile::Commit() {
  Placed placed = !failed_ && std::fflush(fh_) == 0 ? Placed::kDone : Placed::kFailed;
  if (placed == Placed::kDone && !direct_) placed = PutInPlace();
  if (std::fclose(fh_) != 0 && placed == Placed::kDone) placed = Placed::kFailed;
  if (!temp_.empty()) unlink(temp_.c_str());
  Reset();
  return placed;
}

OutFile::Placed OutFile::PutInPlace() {
  // From here on a fatal signal waits: once the output is in place, the run has done its work.
  HoldFatalSignals();
  const Placed placed = existed_ ? ReplaceOld() : TakeFreeName();
  if (placed != Placed::kDone) ReleaseFatalSignals();
  return placed;
}

OutFile::Placed OutFile::ReplaceOld() {
  // Some file systems write a file out before it may replace another; that is started now,
  // so that the rename below, while the file has a hidden name, is short.
  sync_file_range(fileno(fh_), 0, 0, SYNC_FILE_RANGE_WRITE);
  if (temp_.empty()) {
    // The anonymous file gets a unique hidden name first, for the shortest while: a link
    // cannot replace a file.
    const std::string proc = "/proc/self/fd/" + std::to_string(fileno(fh_));
    const std::string base = prefix_ + std::to_string(getpid()) + ".";
    for (int attempt = 0; attempt < 100 && temp_.empty(); ++attempt) {
      const std::string name = base + RandomSuffix();
      const int slot = RememberTempFile(name.c_str());
      if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temp_ = name;
        slot_ = slot;
        break;
      }
      ForgetTempFile(slot);
      if (errno != EEXIST) return Placed::kFailed;
    }
    if (temp_.empty()) return Placed::kFailed;
  }
  if (rename(temp_.c_str(), target_.c_str()) != 0) return Placed::kFailed;
  temp_.clear();
  return Placed::kDone;
}

OutFile::Placed OutFile::TakeFreeName() {
  if (temp_.empty()) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fileno(fh_));
    if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return Placed::kDone;
    return errno == EEXIST ? Placed::kExists : Placed::kFailed;
  }
  if (renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) {
    temp_.clear();
    return Placed::kDone;
  }
  if (errno == EEXIST) return Placed::kExists;
  if (errno != EINVAL && errno != ENOSYS) return Placed::kFailed;
  // A file system without that rename: a second link takes the name only while it is free.
  if (link(temp_.c_str(), target_.c_str()) == 0) return Placed::kDone;  // temp_ is removed after
  if (errno == EEXIST) return Placed::kExists;
  if (errno != EPERM && errno != EOPNOTSUPP) return Placed::kFailed;
  // Nor links: the plain rename is the most this file system allows.
  if (rename(temp_.c_str(), target_.c_str()) != 0) return Placed::kFailed;
  temp_.clear();
  return Placed::kDone;
}

void OutFile::Discard() {
  if (!fh_) return;
  std::fclose(fh_);
  if (!temp_.empty()) unlink(temp_.c_str());
  Reset();
}

void OutFile::Close() {
  if (!fh_) return;
  switch (Commit()) {
    case Placed::kDone:
      return;
    case Placed::kExists:
      failed_ = true;
      RefuseTakenName(name_);
    case Placed::kFailed:
      failed_ = true;
      Error("Could not write file " + name_ + " !");
  }
}

void OutFile::CloseFailedRun() {
  if (!fh_) return;
  if (failed_ || existed_)
    Discard();
  else
    Commit();  // a file that cannot be put in place is removed: the run has failed already
}
