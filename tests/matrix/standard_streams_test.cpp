// The programs under standard streams that are closed, full or gone, and under other names of
// standard output: closed streams are stood in for and never taken by the run's files, "-" on
// a closed stream is refused before anything happens, every name of standard output moves the
// console to standard error, and a console that cannot be written leaves the data whole and
// the status 2. Each row runs a program with its streams set up so, beside a plain run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "pulseout/pulseout.h"
#include "rlmdeck/run.h"
#include "support/c64_tape_encoder.h"
#include "support/rlm_image_builder.h"
#include "support/run_program.h"

namespace {

constexpr unsigned kTimeLimit = 60;
const std::string kCard = "BLASTER=A220 I5 D1";

// Opens what `spec` names for standard stream `fd` of a child about to run a program: nothing
// for "" (the stream stays closed), a pipe whose reader is gone for "|", else the file `spec`
// (read for descriptor 0, created for 1 and 2). Returns a descriptor above 2, or -1.
int OpenStream(int fd, const std::string& spec) {
  if (spec.empty()) return -1;
  int opened = -1;
  if (spec == "|") {
    int ends[2];
    if (pipe(ends) != 0) _exit(126);
    close(ends[0]);
    opened = ends[1];
  } else {
    opened = fd == 0 ? open(spec.c_str(), O_RDONLY) : open(spec.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (opened < 0) _exit(126);
  const int high = fcntl(opened, F_DUPFD, 10);
  close(opened);
  return high;
}

// Runs `program` in `dir` with `args` and the extra environment `env`, its standard input,
// output and error set up as OpenStream says for `in`, `out`, `err` (files in `dir`). SIGPIPE
// has its default action, as from a shell. Returns the exit status, 128 + the signal that
// ended it, or -1.
int RunWithStreams(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const std::string& in, const std::string& out,
                   const std::string& err) {
  const std::string path = BinaryPath(program);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int streams[3] = {OpenStream(0, in), OpenStream(1, out), OpenStream(2, err)};
    for (int fd = 0; fd < 3; ++fd) {
      if (streams[fd] < 0) {
        close(fd);
      } else {
        dup2(streams[fd], fd);
        close(streams[fd]);
      }
    }
    signal(SIGPIPE, SIG_DFL);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    alarm(kTimeLimit);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

C64Tape RomTape() {
  C64Tape t;
  t.Gap(100000).RomCopy(RomDataBytes(true, {1, 2, 3}), 100, 20).Gap(400000);
  return t;
}

// Where a row's console text must be found whole, as the plain run printed it.
enum class Console { kOut, kErr, kNone };

struct Row {
  std::string line;  // the line of the fault list it stands for
  std::string program;
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::string in, out, err;  // the streams (RunWithStreams)
  int status;
  Console console;
  std::string made;   // a file the run must make, the same as the plain run's `ref` ("": none)
  std::string says;   // a text the run prints (on the console or standard error)
  // The plain run, with ordinary pipes: its arguments and environment.
  std::vector<std::string> plain_args;
  std::vector<std::string> plain_env;
  std::string ref;    // the file the plain run makes
};

std::vector<Row> Rows() {
  const std::vector<std::string> flat = {"game.rlm", "ref.tap"};
  const std::vector<std::string> card = {"game.rlm"};
  const std::vector<std::string> wav_sink = {kCard, "RLMAUDIO=file:ref.wav"};
  const std::string gone = "the console text could not be written (Broken pipe); it is incomplete";
  return {
      // Closed streams are /dev/null: no file of the run becomes one of them.
      {"2", "rlmflat", {"/y", "game.rlm", "out.tap"}, {}, "", "", "err.txt", 0, Console::kErr, "out.tap", "",
       flat, {}, "ref.tap"},
      {"2", "pulsein", {"/y", "tape.voc", "out.tap"}, {}, "", "", "err.txt", 0, Console::kErr, "out.tap", "",
       {"tape.voc", "ref.tap"}, {}, "ref.tap"},
      {"15", "rlmdeck", card, {kCard, "RLMAUDIO=null"}, "", "out.txt", "err.txt", 0, Console::kOut, "", "",
       card, {kCard, "RLMAUDIO=null"}, ""},
      // The card's sound file on standard output.
      {"3", "rlmdeck", card, {kCard, "RLMAUDIO=file:-"}, "/dev/null", "cap.wav", "err.txt", 0, Console::kErr,
       "cap.wav", "", card, wav_sink, "ref.wav"},
      {"3", "pulseout", {"/play", "tape.tap"}, {kCard, "RLMAUDIO=file:/dev/stdout"}, "/dev/null", "cap.wav",
       "err.txt", 0, Console::kErr, "cap.wav", "", {"/play", "tape.tap"}, wav_sink, "ref.wav"},
      // Standard output by other names.
      {"4", "rlmflat", {"/y", "game.rlm", "/dev/fd/1"}, {}, "/dev/null", "f.tap", "err.txt", 0, Console::kErr,
       "f.tap", "", flat, {}, "ref.tap"},
      {"4", "rlmflat", {"/y", "game.rlm", "/proc/self/fd/1"}, {}, "/dev/null", "f.tap", "err.txt", 0,
       Console::kErr, "f.tap", "", flat, {}, "ref.tap"},
      {"4", "rlmflat", {"/y", "game.rlm", "f.tap"}, {}, "/dev/null", "f.tap", "err.txt", 0, Console::kErr,
       "f.tap", "", flat, {}, "ref.tap"},
      // A device named apart from standard output is a file: the console stays.
      {"4", "rlmflat", {"/y", "game.rlm", "/dev/null"}, {}, "/dev/null", "/dev/null", "err.txt", 0,
       Console::kOut, "", "", flat, {}, ""},
      // The console gone: the data whole, status 2, one line on standard error.
      {"10", "rlmgrab", {"tape.voc", "p.rlm"}, {}, "/dev/null", "|", "err.txt", 2, Console::kNone, "p.rlm",
       "rlmgrab: " + gone, {"tape.voc", "ref.rlm"}, {}, "ref.rlm"},
      {"10", "rlmflat", {"/y", "game.rlm", "out.tap"}, {}, "/dev/null", "|", "err.txt", 2, Console::kNone,
       "out.tap", "rlmflat: " + gone, flat, {}, "ref.tap"},
      {"12", "rlmdeck", {"/info", "game.rlm"}, {}, "/dev/null", "/dev/full", "err.txt", 2, Console::kNone, "",
       "rlmdeck: the console text could not be written (No space left on device); it is incomplete",
       {"/info", "game.rlm"}, {}, ""},
      // The console is standard error and that is full: just the status.
      {"12", "rlmflat", {"/y", "game.rlm", "-"}, {}, "/dev/null", "f.tap", "/dev/full", 2, Console::kNone,
       "f.tap", "", flat, {}, "ref.tap"},
      // Data on a standard output that cannot be written is still the write error.
      {"12", "rlmflat", {"/y", "game.rlm", "-"}, {}, "/dev/null", "/dev/full", "err.txt", 1, Console::kNone, "",
       "\n-- Error: Could not write file - !\n", flat, {}, ""},
      {"10", "rlmflat", {"/y", "game.rlm", "-"}, {}, "/dev/null", "|", "err.txt", 1, Console::kNone, "",
       "\n-- Error: Could not write file - !\n", flat, {}, ""},
      // "-" on a closed stream is refused before anything is read or written.
      {"18", "rlmflat", {"game.rlm", "-"}, {}, "/dev/null", "", "err.txt", 1, Console::kNone, "",
       "\n-- Error: Standard output is closed: name an output file\n", flat, {}, ""},
      {"18", "rlmflat", {"-", "x.tap"}, {}, "", "out.txt", "err.txt", 1, Console::kNone, "",
       "\n-- Error: Standard input is closed: name an input file\n", flat, {}, ""},
  };
}

// What the run put on the stream `spec` (a file of `dir`), "" for any other stream.
std::string StreamText(const TempDir& dir, const std::string& spec) {
  return spec.find('.') != std::string::npos && spec[0] != '/' ? ReadFileBytes(dir.File(spec)) : "";
}

TEST(StandardStreams, ClosedFullAndRenamedStreams) {
  for (const Row& r : Rows()) {
    std::string what = "line " + r.line + ": " + r.program;
    for (const std::string& a : r.args) what += " " + a;
    SCOPED_TRACE(what);
    TempDir dir;
    WriteFileBytes(dir.File("game.rlm"), RlmImageBuilder().Pause(10).Pause(400).str());
    WriteFileBytes(dir.File("tape.voc"), RomTape().ToVocFile(22050));
    WriteFileBytes(dir.File("tape.tap"), RomTape().ToTapFile());
    const ProgramResult plain = RunProgram(r.program, r.plain_args, "", dir.path(), r.plain_env, kTimeLimit);
    ASSERT_EQ(plain.status, 0) << plain.output;

    const int status = RunWithStreams(dir.path(), r.program, r.args, r.env, r.in, r.out, r.err);
    const std::string out = StreamText(dir, r.out);
    const std::string err = StreamText(dir, r.err);
    EXPECT_EQ(status, r.status) << out << err;
    if (r.console == Console::kOut) {
      if (r.out[0] != '/') {
        EXPECT_EQ(out, plain.output);
      }
      EXPECT_EQ(err, "");
    } else if (r.console == Console::kErr) {
      EXPECT_EQ(err, plain.output);
    }
    if (!r.made.empty()) {
      ASSERT_FALSE(ReadFileBytes(dir.File(r.ref)).empty());
      EXPECT_TRUE(ReadFileBytes(dir.File(r.made)) == ReadFileBytes(dir.File(r.ref)));
    }
    if (!r.says.empty()) {
      EXPECT_NE((out + err).find(r.says), std::string::npos) << out << err;
    }
    // A refused run writes nothing.
    if (r.status == 1) {
      EXPECT_FALSE(FileExists(dir.File("x.tap")));
    }
  }
}

// The console is chosen before the command line is read: the players' own test of whether a
// command line plays through the card agrees with what reading it decides.
TEST(StandardStreams, CardPlaybackIsKnownBeforeTheCommandLineIsRead) {
  const std::vector<std::vector<std::string>> deck = {
      {"g.rlm"},          {"g.rlm", "o.voc"},       {"g.rlm", "o.WAV"},  {"/voc", "g.rlm"},
      {"/wav", "g.rlm"},  {"/info", "g.rlm"},       {"/one", "g.rlm"},   {"/freq", "22050", "/wav", "g.rlm"},
      {"/b", "2", "g.rlm", "o.wav"}, {"/u", "/128", "g.rlm", "-"},
  };
  for (const auto& args : deck) {
    SCOPED_TRACE(args.back());
    rlmdeck::Deck d;
    rlmdeck::ParseCommandLine(d, args);
    EXPECT_EQ(rlmdeck::PlaysThroughCard(args), d.info == rlmdeck::kPlay && !d.voc);
  }
  const std::vector<std::vector<std::string>> out = {
      {"t.tap"}, {"/play", "t.tap"}, {"/play", "/wav", "t.tap"}, {"/wav", "/play", "t.tap", "o.wav"},
      {"/freq", "22050", "/play", "t.tap"}, {"t.tap", "o.wav"},
  };
  for (const auto& args : out) {
    SCOPED_TRACE(args.back());
    pulseout::Run run;
    pulseout::ParseCommandLine(run, args);
    EXPECT_EQ(pulseout::PlaysThroughCard(args), run.out.voc == 0);
  }
}

}  // namespace
