#include "shared/run/console_out.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "shared/run/command_line.h"

namespace {

int data_fd = -1;        // standard output as the program got it, once the console moved away
int write_error = 0;     // errno of the first console write that failed; 0 while none did

// Notes the failure `err` (an errno value, EIO when there is none) unless one was noted.
void NoteFailure(int err) {
  if (write_error == 0) write_error = err != 0 ? err : EIO;
}

// True when the console stream shows a failed write, also one made by other means.
bool StreamFailed() {
  if (write_error == 0 && std::ferror(stdout)) NoteFailure(EIO);
  return write_error != 0;
}

// Writes `len` bytes at `p` to descriptor `fd`, waiting while a non-blocking one is full.
// Notes the failure and returns at the first write that fails.
void WriteAll(int fd, const char* p, size_t len) {
  while (len > 0) {
    const ssize_t n = ::write(fd, p, len);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd wait{fd, POLLOUT, 0};
      poll(&wait, 1, -1);
      continue;
    }
    if (n <= 0) {
      NoteFailure(n < 0 ? errno : EIO);
      return;
    }
    p += n;
    len -= static_cast<size_t>(n);
  }
}

// True when `name` names descriptor 1 of this process by its descriptor path.
bool NamesDescriptorOne(const std::string& name) {
  return name == "/dev/stdout" || name == "/dev/fd/1" || name == "/proc/self/fd/1" ||
         name == "/proc/thread-self/fd/1" || name == "/proc/" + std::to_string(getpid()) + "/fd/1";
}

// True when `name` leads to the pipe, socket or regular file that standard output is (device
// and inode). A device (a terminal, /dev/null) may be opened apart from the descriptor and is
// standard output only by a descriptor name.
bool LeadsToStandardOutput(const std::string& name) {
  struct stat named {};
  struct stat out {};
  if (name.empty() || stat(name.c_str(), &named) != 0 || fstat(StandardOutputForData(), &out) != 0)
    return false;
  const bool kind = S_ISFIFO(out.st_mode) || S_ISSOCK(out.st_mode) || S_ISREG(out.st_mode);
  return kind && named.st_dev == out.st_dev && named.st_ino == out.st_ino;
}

}  // namespace

void ConsoleWrite(std::string_view text) {
  if (StreamFailed()) return;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) NoteFailure(errno);
}

void ConsolePrintf(const char* fmt, ...) {
  if (StreamFailed()) return;
  va_list args;
  va_start(args, fmt);
  if (std::vfprintf(stdout, fmt, args) < 0) NoteFailure(errno);
  va_end(args);
}

void ConsoleFlush() {
  if (StreamFailed()) return;
  if (std::fflush(stdout) == EOF) NoteFailure(errno);
  StreamFailed();
}

void ConsoleWriteThrough(std::string_view text) {
  ConsoleFlush();
  if (write_error == 0) WriteAll(STDOUT_FILENO, text.data(), text.size());
}

void ConsoleHint(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

int ConsoleWriteError() {
  StreamFailed();
  return write_error;
}

void ForgetConsoleWriteError() {
  write_error = 0;
  std::clearerr(stdout);
}

bool ConsoleIsStandardError() { return data_fd >= 0; }

void ConsoleUseBuffer(char* buffer, size_t size) {
  if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, buffer, _IOFBF, size);
}

void SendConsoleToStandardError() {
  if (data_fd >= 0) return;
  std::fflush(stdout);
  data_fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (data_fd < 0) return;
  // Every writer of standard output, whatever path it takes, now lands on standard error.
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

int StandardOutputForData() { return data_fd >= 0 ? data_fd : STDOUT_FILENO; }

std::string OutputWord(const std::vector<std::string>& args, bool (*takes_value)(const std::string&)) {
  int files = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (IsSwitch(args[i])) {
      if (takes_value && takes_value(args[i])) ++i;
      continue;
    }
    if (++files == 2) return args[i];
  }
  return {};
}

bool NamesStandardOutput(const std::string& name) {
  if (name == "-" || NamesDescriptorOne(name)) return true;
  return ConsoleIsStandardError() && LeadsToStandardOutput(name);
}

void ChooseConsole(const std::vector<std::string>& args, bool (*takes_value)(const std::string&)) {
  ChooseConsoleForOutput(OutputWord(args, takes_value));
}

void ChooseConsoleForOutput(const std::string& name) {
  if (NamesStandardOutput(name) || LeadsToStandardOutput(name)) SendConsoleToStandardError();
}
