// Runs one of the suite's binaries as a separate process, for whole-program tests.
#pragma once

#include <string>
#include <vector>

struct ProgramResult {
  int status = -1;      // exit status (or -1 when the process did not exit normally)
  std::string output;   // everything written to standard output
  std::string errors;   // everything written to standard error
  bool timed_out = false;  // killed after its time limit
  int signal = 0;       // the signal that ended the process (0 when it exited)
};

// Runs build/bin/<program> with `args`, feeding `input` on standard input (then end of input),
// in the working directory `cwd` (empty: the current one). Environment entries in `env`
// ("NAME=value") are added to the current environment. A process still running after
// `timeout_seconds` (0: no limit) is killed and reported as timed_out.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input = "", const std::string& cwd = "",
                         const std::vector<std::string>& env = {}, unsigned timeout_seconds = 0);

// Path of a binary in build/bin.
std::string BinaryPath(const std::string& program);

// A fresh, empty temporary directory, removed by its destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Whole-file helpers for tests.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
