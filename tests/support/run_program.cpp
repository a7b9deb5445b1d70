#include "support/run_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {
// Well below the smallest pipe buffer Linux gives (one page), so the write never blocks.
constexpr size_t kPreloadBytes = 4096;
}  // namespace

std::string BinaryPath(const std::string& program) { return std::string(RLM_BIN_DIR) + "/" + program; }

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const std::string& cwd,
                         const std::vector<std::string>& env, unsigned timeout_seconds) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
    throw std::runtime_error("pipe");
  std::string path = BinaryPath(program);
  // Input that fits the pipe is in it before the program starts: a program that polls for a
  // key (a playback ended by a key) then sees it however busy the machine is, instead of
  // racing the feeder thread.
  size_t fed_before = 0;
  if (input.size() <= kPreloadBytes) {
    while (fed_before < input.size()) {
      ssize_t n = write(in_pipe[1], input.data() + fed_before, input.size() - fed_before);
      if (n <= 0) break;
      fed_before += static_cast<size_t>(n);
    }
  }
  // A program may end without reading all of its input: the feeder's write then fails with
  // EPIPE instead of killing the test. The program itself gets the default again.
  signal(SIGPIPE, SIG_IGN);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(in_pipe[0]);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[0]);
    close(err_pipe[1]);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    // The alarm survives exec: SIGALRM ends a program that outlives its limit.
    if (timeout_seconds > 0) alarm(timeout_seconds);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  ProgramResult result;
  std::thread errors([&] {
    char ebuf[65536];
    ssize_t got;
    while ((got = read(err_pipe[0], ebuf, sizeof ebuf)) > 0) result.errors.append(ebuf, got);
    close(err_pipe[0]);
  });
  std::thread feeder([&] {
    size_t done = fed_before;
    while (done < input.size()) {
      ssize_t n = write(in_pipe[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += n;
    }
    close(in_pipe[1]);
  });
  char buf[65536];
  ssize_t n;
  while ((n = read(out_pipe[0], buf, sizeof buf)) > 0) result.output.append(buf, n);
  close(out_pipe[0]);
  feeder.join();
  errors.join();
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.timed_out = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "rlmtest.XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }
