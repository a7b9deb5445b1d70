/*
 * Sends console text through the C stream stdout, and can point that descriptor at standard error
 * while keeping a duplicate of the original for data. ChooseConsole looks up the output word and
 * makes the switch; from then on StandardOutputForData returns the duplicate. The switch has to
 * come before any printing, since text already flushed would sit in the data.
 */
#include "shared/console_out.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "shared/command_line.h"

namespace {
int data_fd = -1;  // standard output as the program got it, once the console moved away
}  // namespace

void ConsoleWrite(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void ConsolePrintf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stdout, fmt, args);
  va_end(args);
}

void ConsoleFlush() { std::fflush(stdout); }

void ConsoleWriteThrough(std::string_view text) {
  // The write below bypasses the stream's buffer, so older text must leave first or it would
  // appear after this one.
  std::fflush(stdout);
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void ConsoleUseBuffer(char* buffer, size_t size) {
  if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, buffer, _IOFBF, size);
}

void SendConsoleToStandardError() {
  if (data_fd >= 0) return;
  std::fflush(stdout);
  // The minimum of 3 keeps the duplicate clear of the three standard descriptors.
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
      // Steps over the switch's value, which would otherwise count as a file name.
      if (takes_value && takes_value(args[i])) ++i;
      continue;
    }
    if (++files == 2) return args[i];
  }
  return {};
}

bool NamesStandardOutput(const std::string& name) { return name == "-" || name == "/dev/stdout"; }

void ChooseConsole(const std::vector<std::string>& args, bool (*takes_value)(const std::string&)) {
  if (NamesStandardOutput(OutputWord(args, takes_value))) SendConsoleToStandardError();
}
