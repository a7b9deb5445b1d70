#include "shared/run/std_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "shared/run/console_out.h"
#include "shared/run/error.h"

namespace {

std::array<bool, 3> was_closed{};  // per descriptor 0, 1, 2: closed at start

bool IsClosed(int fd) { return fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

// Puts /dev/null on descriptor `fd`. The lower descriptors are open by now, so open() gives
// `fd` itself; dup2 covers any other case. Returns false when /dev/null cannot be opened.
bool OpenNullOn(int fd) {
  const int null_fd = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  if (null_fd < 0) return false;
  if (null_fd != fd) {
    dup2(null_fd, fd);
    close(null_fd);
  }
  return true;
}

}  // namespace

void PrepareStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    was_closed[fd] = IsClosed(fd);
    if (was_closed[fd]) OpenNullOn(fd);
  }
  std::signal(SIGPIPE, SIG_IGN);
  // The console has no way to the user through a closed standard output; standard error
  // may still have one.
  if (was_closed[STDOUT_FILENO]) SendConsoleToStandardError();
}

bool StandardStreamWasClosed(int fd) { return fd >= 0 && fd <= STDERR_FILENO && was_closed[fd]; }

bool NamesStandardInput(const std::string& name) {
  return name == "-" || name == "/dev/stdin" || name == "/dev/fd/0" || name == "/proc/self/fd/0";
}

void RefuseClosedStandardStreams(const std::string& input, const std::string& output) {
  if (StandardStreamWasClosed(STDIN_FILENO) && NamesStandardInput(input))
    Error("Standard input is closed: name an input file");
  if (StandardStreamWasClosed(STDOUT_FILENO) && !output.empty() && NamesStandardOutput(output))
    Error("Standard output is closed: name an output file");
}
