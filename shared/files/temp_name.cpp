#include "shared/files/temp_name.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstring>

namespace {

// What a hidden name adds to the prefix: the pid (at most 10 digits), a dot and 6 characters.
constexpr size_t kPidDigits = 10;
constexpr size_t kUniqueChars = 6;
// The start and the dots of the prefix.
constexpr size_t kPrefixExtra = 2;
// The limit where the folder does not tell its own.
constexpr long kUsualNameMax = 255;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool IsUniqueChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The pid in `rest` when it is "<digits>.<6 unique characters>"; 0 when it is not.
pid_t PidOfForm(const char* rest) {
  const char* p = rest;
  while (*p >= '0' && *p <= '9') ++p;
  const size_t digits = static_cast<size_t>(p - rest);
  if (digits == 0 || digits > kPidDigits || *p != '.') return 0;
  const char* unique = p + 1;
  for (size_t i = 0; i < kUniqueChars; ++i)
    if (!IsUniqueChar(unique[i])) return 0;
  if (unique[kUniqueChars] != '\0') return 0;
  const long long pid = std::strtoll(rest, nullptr, 10);
  return pid > 0 && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

bool ProcessIsGone(pid_t pid) { return pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH; }

// Removes `name` in the folder `dir` when it is this user's regular file and no process holds
// its lock.
void RemoveWhenUnlocked(int dir, const char* name) {
  struct stat st {};
  if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
    return;
  const int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  struct stat opened {};
  if (fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino &&
      flock(fd, LOCK_EX | LOCK_NB) == 0)
    unlinkat(dir, name, 0);
  close(fd);
}

}  // namespace

std::string TempNamePrefix(const std::string& folder, const std::string& base) {
  long name_max = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (name_max <= 0) name_max = kUsualNameMax;
  const size_t room_for_base = static_cast<size_t>(name_max) > kPrefixExtra + kPidDigits + 1 + kUniqueChars
                                   ? static_cast<size_t>(name_max) - (kPrefixExtra + kPidDigits + 1 + kUniqueChars)
                                   : 1;
  size_t keep = base.size();
  if (keep > room_for_base) {
    keep = room_for_base;
    while (keep > 0 && IsContinuationByte(base[keep])) --keep;
  }
  return "." + base.substr(0, keep) + ".";
}

std::string TempNameTemplate(const std::string& prefix) {
  return prefix + std::to_string(getpid()) + "." + std::string(kUniqueChars, 'X');
}

void RemoveLeftoverTempFiles(const std::string& folder, const std::string& prefix) {
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  const int dir = dirfd(d);
  while (const dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    const pid_t pid = PidOfForm(e->d_name + prefix.size());
    if (pid != 0 && ProcessIsGone(pid)) RemoveWhenUnlocked(dir, e->d_name);
  }
  closedir(d);
}

bool LockTempFile(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }
