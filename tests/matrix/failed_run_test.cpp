// The output layer as a user meets it, every program as a process: a failed run never replaces
// a file; standard input and output are compared with the output by what they are; a file that
// appears while a run works is not replaced; leftovers of killed runs are removed by the next
// run; a replaced file keeps its owner; a signal once the output is in place leaves the run
// finished; names as long as the file system takes; loops of links and links to nowhere.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/rlm_image_builder.h"
#include "support/run_program.h"
#include "support/tap_builder.h"
#include "support/voc_builder.h"

namespace {

constexpr unsigned kTimeLimit = 60;
const std::string kBlaster = "BLASTER=A220 I5 D1";

std::string Exists(const std::string& name) {
  return "Output file " + name + " exists: name the output or give /y to replace it";
}
std::string Loop(const std::string& name) { return "Output file " + name + " is a loop of symbolic links!"; }

// A PCM WAV file of 8-bit mono samples, as the card's file sink writes.
std::string OurWav() {
  const std::string data(100, '\x80');
  const std::string fmt = Le2(1) + Le2(1) + Le4(22050) + Le4(22050) + Le2(1) + Le2(8);
  const std::string body = "WAVEfmt " + Le4(16) + fmt + "data" + Le4(data.size()) + data;
  return "RIFF" + Le4(body.size()) + body;
}

// Older outputs of each kind the programs write, so that no /y is needed to replace them.
const std::string kOldRlm = RlmImageBuilder().Pause(1).str();
const std::string kOldTap = TapFileBytes({0x30, 0x30, 0x30});
const std::string kOldVoc = VocBuilder().Terminator().Bytes();
const std::string kOldWav = OurWav();

std::string Example() { return ReadFileBytes(std::string(RLM_SOURCE_DIR) + "/examples/example.rlm"); }
// The example image with its end cut off inside a C64 block: rlmflat ends with "corrupt".
std::string CutExample() {
  const std::string image = Example();
  return image.substr(0, image.size() - 300);
}
// A sampling without a block: rlmgrab finds none.
const std::string kSilence = VocBuilder().Sound1(VocTimeConstant(22050), std::vector<uint8_t>(40000, 0x80)).Terminator().Bytes();
// A tone long enough for a key to stop the card, and a block, a selection and a block (the
// conversion waits for the key of the selection).
const std::string kTone = RlmImageBuilder().PureTone(2168, 3000).str();
const std::string kSelect = RlmImageBuilder()
                                .Standard(1000, std::string(200, '\x55'))
                                .Block(0x28, Le2(5) + Le1(1) + Le2(1) + Le1(1) + "a")
                                .Standard(1000, std::string(200, '\x55'))
                                .str();

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A program started in a folder with its standard streams where the test wants them: standard
// input a file of the folder or a pipe the test writes, standard output a file of the folder
// (appended to) or, with standard error, a log kept outside the folder.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args, const TempDir& dir,
        const std::vector<std::string>& env, const std::string& in_file = "", const std::string& out_file = "")
      : log_(logs_.File("log")) {
    const int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int in = in_file.empty() ? -1 : open(dir.File(in_file).c_str(), O_RDONLY | O_CLOEXEC);
    const int out = out_file.empty() ? log : open(dir.File(out_file).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    int keys[2] = {-1, -1};
    if (in < 0 && pipe2(keys, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
    const std::string path = BinaryPath(program);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in >= 0 ? in : keys[0], 0);
      dup2(out, 1);
      dup2(log, 2);
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      alarm(kTimeLimit);
      std::vector<char*> argv = {const_cast<char*>(path.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
    for (int fd : {log, in, out == log ? -1 : out, keys[0]})
      if (fd >= 0) close(fd);
    keys_ = keys[1];
  }
  ~Child() {
    CloseInput();
    if (pid_ > 0) Wait();
  }

  pid_t pid() const { return pid_; }
  // Writes `bytes` to the program's standard input (the pipe).
  void Send(const std::string& bytes) {
    if (bytes.empty() || keys_ < 0) return;
    EXPECT_EQ(write(keys_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseInput() {
    if (keys_ >= 0) close(keys_);
    keys_ = -1;
  }
  // Waits until the program has read all that was sent to its standard input; false after the
  // time limit.
  bool WaitForInputRead() const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeLimit);
    for (int queued = 1; ioctl(keys_, FIONREAD, &queued) == 0 && queued > 0;) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Waits until the program has printed `text`; false after the time limit.
  bool WaitForText(const std::string& text) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeLimit);
    while (ReadFileBytes(log_).find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Waits for the end of the program: its wait status.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  // Everything the program printed (standard output, unless sent to a file, and standard error).
  std::string Text() const { return ReadFileBytes(log_); }

 private:
  TempDir logs_;
  std::string log_;
  pid_t pid_ = -1;
  int keys_ = -1;
};

std::string StatusText(int status) {
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(WEXITSTATUS(status));
}

struct Row {
  std::string what;  // the fault, and what must come of it
  std::string program;
  std::vector<std::string> args;
  std::map<std::string, std::string> files;  // the folder's files before the run
  std::vector<std::string> env;
  std::string keys;      // standard input (a pipe)...
  std::string in_file;   // ...or standard input opened on this file of the folder
  std::string out_file;  // standard output appended to this file of the folder
  int status;
  std::string error;  // the "-- Error: " text expected; empty: none
  std::vector<std::string> unchanged;           // files that must hold what they held
  std::map<std::string, std::string> made;      // files that must now start with these bytes
  std::function<void(const TempDir&)> setup = nullptr;  // links and owners made before the run
  std::function<void(const TempDir&)> check = nullptr;  // what else must hold afterwards
};

const std::string kRlmSig = "Rilmar!";
const std::string kTapSig = "C64-TAPE-RAW";
const std::string kVocSig = "Creative Voice File";

void Link(const TempDir& dir, const std::string& to, const std::string& name) {
  ASSERT_EQ(symlink(to.c_str(), dir.File(name).c_str()), 0) << name;
}
void ExpectLink(const TempDir& dir, const std::string& name) {
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File(name))) << name << " is no longer a link";
}

std::vector<Row> Rows() {
  const std::string game = Example();
  const std::string long_name = std::string(251, 'a') + ".tap";  // 255 bytes
  std::string wide_name;  // 254 bytes of two-byte characters and ".tap"
  for (int i = 0; i < 125; ++i) wide_name += "\xC3\xA9";
  wide_name += ".tap";
  const std::string name_248 = std::string(244, 'b') + ".tap";
  const std::vector<std::string> named = {"RLM_TEST_NAMED_TEMP=1"};
  const std::vector<std::string> card = {kBlaster, "RLMAUDIO=file:cap.wav"};
  std::vector<Row> rows = {
      // 1: a run that fails keeps an older output; where there was none, its partial output stays.
      {"1 no block found, older image kept", "rlmgrab", {"/stt", "s.voc", "old.rlm"},
       {{"s.voc", kSilence}, {"old.rlm", kOldRlm}}, {}, "", "", "", 1, "", {"s.voc", "old.rlm"}, {}},
      {"1 no block found, the partial image made", "rlmgrab", {"/stt", "s.voc", "new.rlm"}, {{"s.voc", kSilence}},
       {}, "", "", "", 1, "", {"s.voc"}, {{"new.rlm", kRlmSig}}},
      {"1 /auto: no block found, older image kept", "rlmgrab", {"/auto", "s.voc", "old.rlm"},
       {{"s.voc", kSilence}, {"old.rlm", kOldRlm}}, {}, "", "", "", 1, "", {"s.voc", "old.rlm"}, {}},
      {"1 cut image, older TAP kept", "rlmflat", {"cut.rlm", "old.tap"}, {{"cut.rlm", CutExample()}, {"old.tap", kOldTap}},
       {}, "", "", "", 1, "Input file corrupt or in a wrong format!", {"cut.rlm", "old.tap"}, {}},
      {"1 cut image, the partial TAP made", "rlmflat", {"cut.rlm", "new.tap"}, {{"cut.rlm", CutExample()}}, {}, "", "",
       "", 1, "Input file corrupt or in a wrong format!", {"cut.rlm"}, {{"new.tap", kTapSig}}},
      {"1 key stops the card, older capture kept", "rlmdeck", {"t.rlm"}, {{"t.rlm", kTone}, {"cap.wav", kOldWav}}, card,
       "x", "", "", 1, "Key pressed!", {"t.rlm", "cap.wav"}, {}},
      {"1 key stops the card, the capture made", "rlmdeck", {"t.rlm"}, {{"t.rlm", kTone}}, card, "x", "", "", 1,
       "Key pressed!", {"t.rlm"}, {{"cap.wav", "RIFF"}}},
      {"1 ESC in the conversion, older VOC kept", "rlmdeck", {"/voc", "s.rlm", "old.voc"},
       {{"s.rlm", kSelect}, {"old.voc", kOldVoc}}, {}, "\033", "", "", 1, "ESCAPE key pressed!", {"s.rlm", "old.voc"}, {}},
      {"1 ESC in the conversion, the partial VOC made", "rlmdeck", {"/voc", "s.rlm", "new.voc"}, {{"s.rlm", kSelect}},
       {}, "\033", "", "", 1, "ESCAPE key pressed!", {"s.rlm"}, {{"new.voc", kVocSig}}},
      // 5: the input is never the output, however it is given.
      {"5 standard input is the output", "rlmflat", {"/y", "-", "victim.rlm"}, {{"victim.rlm", game}}, {}, "",
       "victim.rlm", "", 1, "Output file victim.rlm is the input file!", {"victim.rlm"}, {}},
      {"5 standard output is the input", "rlmflat", {"/y", "victim.rlm", "-"}, {{"victim.rlm", game}}, {}, "", "",
       "victim.rlm", 1, "Output file - is the input file!", {"victim.rlm"}, {}},
      {"5 standard input and output are one file", "rlmflat", {"/y", "-", "-"}, {{"victim.rlm", game}}, {}, "",
       "victim.rlm", "victim.rlm", 1, "Output file - is the input file!", {"victim.rlm"}, {}},
      // 17: the longest names the file system takes, new and replaced, with either temporary file.
      {"17 255-byte name", "rlmflat", {"g.rlm", long_name}, {{"g.rlm", game}}, {}, "", "", "", 0, "", {"g.rlm"},
       {{long_name, kTapSig}}},
      {"17 255-byte name replaced", "rlmflat", {"g.rlm", long_name}, {{"g.rlm", game}, {long_name, kOldTap}}, {}, "",
       "", "", 0, "", {"g.rlm"}, {{long_name, kTapSig}}},
      {"17 255-byte name, named temporary file", "rlmflat", {"g.rlm", long_name}, {{"g.rlm", game}}, named, "", "",
       "", 0, "", {"g.rlm"}, {{long_name, kTapSig}}},
      {"17 254-byte name of two-byte characters replaced, named temporary file", "rlmflat", {"g.rlm", wide_name},
       {{"g.rlm", game}, {wide_name, kOldTap}}, named, "", "", "", 0, "", {"g.rlm"}, {{wide_name, kTapSig}}},
      {"17 248-byte name replaced", "rlmflat", {"g.rlm", name_248}, {{"g.rlm", game}, {name_248, kOldTap}}, {}, "", "",
       "", 0, "", {"g.rlm"}, {{name_248, kTapSig}}},
      // 21: a loop of links is refused up front, whatever names it; the links stay links.
      {"21 named output is a loop", "rlmflat", {"/y", "g.rlm", "l1"}, {{"g.rlm", game}}, {}, "", "", "", 1, Loop("l1"),
       {"g.rlm"}, {}, [](const TempDir& d) { Link(d, "l2", "l1"), Link(d, "l1", "l2"); },
       [](const TempDir& d) { ExpectLink(d, "l1"), ExpectLink(d, "l2"); }},
      {"21 derived output is a loop", "pulsein", {"/y", "g.voc"}, {{"g.voc", kSilence}}, {}, "", "", "", 1,
       Loop("g.TAP"), {"g.voc"}, {}, [](const TempDir& d) { Link(d, "g.TAP", "g.TAP"); },
       [](const TempDir& d) { ExpectLink(d, "g.TAP"); }},
      {"21 the card's sound file is a loop", "rlmdeck", {"t.rlm"}, {{"t.rlm", kTone}}, {kBlaster, "RLMAUDIO=file:l1"},
       "", "", "", 1, Loop("l1"), {"t.rlm"}, {}, [](const TempDir& d) { Link(d, "l2", "l1"), Link(d, "l1", "l2"); },
       [](const TempDir& d) { ExpectLink(d, "l1"), ExpectLink(d, "l2"); }},
      // A derived name that is a link to nowhere: refused; with /y the file it points to is made.
      {"dangling link as derived name", "rlmflat", {"x.rlm"}, {{"x.rlm", game}}, {}, "", "", "", 1, Exists("x.tap"),
       {"x.rlm"}, {}, [](const TempDir& d) { Link(d, "nowhere.tap", "x.tap"); },
       [](const TempDir& d) { ExpectLink(d, "x.tap"); }},
      {"dangling link as derived name /y", "rlmflat", {"/y", "x.rlm"}, {{"x.rlm", game}}, {}, "", "", "", 0, "",
       {"x.rlm"}, {{"nowhere.tap", kTapSig}}, [](const TempDir& d) { Link(d, "nowhere.tap", "x.tap"); },
       [](const TempDir& d) { ExpectLink(d, "x.tap"); }},
      {"dangling link as derived name /y, named temporary file", "rlmflat", {"/y", "x.rlm"}, {{"x.rlm", game}}, named,
       "", "", "", 0, "", {"x.rlm"}, {{"nowhere.tap", kTapSig}},
       [](const TempDir& d) { Link(d, "nowhere.tap", "x.tap"); }, [](const TempDir& d) { ExpectLink(d, "x.tap"); }},
  };
  // 8: the owner and group of a replaced file are kept, and its mode after them (set-id bits
  // too). Only root may give a file to another user.
  if (geteuid() == 0) {
    for (const auto& env : {std::vector<std::string>{}, named}) {
      rows.push_back({"8 replaced file keeps owner, group and mode" + std::string(env.empty() ? "" : ", named temporary"),
                      "rlmflat", {"/y", "g.rlm", "o.tap"}, {{"g.rlm", game}, {"o.tap", "someone's"}}, env, "", "", "",
                      0, "", {"g.rlm"}, {{"o.tap", kTapSig}},
                      [](const TempDir& d) {
                        ASSERT_EQ(chown(d.File("o.tap").c_str(), 1234, 2345), 0);
                        ASSERT_EQ(chmod(d.File("o.tap").c_str(), 02640), 0);
                      },
                      [](const TempDir& d) {
                        struct stat st {};
                        ASSERT_EQ(stat(d.File("o.tap").c_str(), &st), 0);
                        EXPECT_EQ(st.st_uid, 1234u);
                        EXPECT_EQ(st.st_gid, 2345u);
                        EXPECT_EQ(st.st_mode & 07777, 02640u);
                      }});
    }
  }
  return rows;
}

TEST(FailedRuns, EachLineOfTheOutputLayer) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    for (const auto& [name, bytes] : row.files) WriteFileBytes(dir.File(name), bytes);
    if (row.setup) row.setup(dir);
    std::set<std::string> expected = Entries(dir.path());
    std::vector<std::string> env = row.env;
    if (env.empty() || env[0] != kBlaster) env.push_back("RLMAUDIO=null");
    Child child(row.program, row.args, dir, env, row.in_file, row.out_file);
    child.Send(row.keys);
    child.CloseInput();
    const int status = child.Wait();
    const std::string text = child.Text();
    EXPECT_EQ(StatusText(status), StatusText(row.status << 8)) << text;
    if (row.status == 1 && !row.error.empty()) {
      EXPECT_NE(text.find("\n-- Error: " + row.error + "\n"), std::string::npos) << text;
    }
    if (row.status != 1) {
      EXPECT_EQ(text.find("-- Error: "), std::string::npos) << text;
    }
    for (const std::string& name : row.unchanged)
      EXPECT_EQ(ReadFileBytes(dir.File(name)), row.files.at(name)) << name << " changed";
    for (const auto& [name, start] : row.made) {
      EXPECT_EQ(ReadFileBytes(dir.File(name)).substr(0, start.size()), start) << name;
      expected.insert(name);
    }
    EXPECT_EQ(Entries(dir.path()), expected) << "files left behind or missing";
    if (row.check) row.check(dir);
  }
}

// 6: a file of the output's name that appears while a run works is not replaced: not after the
// checks found the name free (here while the run reads its input, all of which but its end has
// come), nor while it writes (here while the conversion waits for a key). The run says so,
// status 1, and leaves nothing behind.
TEST(FailedRuns, AFileThatAppearsMeanwhileIsNotReplaced) {
  const std::string game = Example();
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string input, waited, keys, out;  // `waited` empty: all the input has been read
  } cases[] = {
      {"rlmflat", {"-", "o.tap"}, game, "", "", "o.tap"},
      {"rlmflat", {"/y", "-", "o.tap"}, game, "", "", "o.tap"},
      {"rlmdeck", {"/voc", "s.rlm", "o.voc"}, "", ">> Press the number!", "1", "o.voc"},
      {"rlmdeck", {"/voc", "s.rlm", "o.voc"}, "", ">> Press the number!", "1", "o.voc"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.program + " " + c.args.back() + (i % 2 ? ", named temporary file" : ""));
    TempDir dir;
    WriteFileBytes(dir.File("s.rlm"), kSelect);
    std::vector<std::string> env = {"RLMAUDIO=null"};
    if (i % 2) env.push_back("RLM_TEST_NAMED_TEMP=1");
    Child child(c.program, c.args, dir, env);
    child.Send(c.input);
    ASSERT_TRUE(c.waited.empty() ? child.WaitForInputRead() : child.WaitForText(c.waited)) << child.Text();
    WriteFileBytes(dir.File(c.out), "another run's");
    child.Send(c.keys);
    child.CloseInput();
    EXPECT_EQ(StatusText(child.Wait()), "status 1") << child.Text();
    EXPECT_NE(child.Text().find("\n-- Error: " + Exists(c.out) + "\n"), std::string::npos) << child.Text();
    EXPECT_EQ(ReadFileBytes(dir.File(c.out)), "another run's");
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"s.rlm", c.out}));
  }
}

// 7: the hidden temporary file of a killed run (named after its process) is removed by the next
// run on that output, and only such files of runs that are gone: not those of a running process,
// not those of another output, not names of another form.
TEST(FailedRuns, LeftoversOfKilledRunsAreRemovedByTheNextRun) {
  TempDir dir;
  const std::string game = Example();
  WriteFileBytes(dir.File("g.rlm"), game);
  WriteFileBytes(dir.File("o.tap"), kOldTap);
  const std::vector<std::string> env = {"RLM_TEST_NAMED_TEMP=1", "RLM_TEST_SIGNAL_AT=100:9"};
  Child killed("rlmflat", {"g.rlm", "o.tap"}, dir, env);
  killed.CloseInput();
  const std::string gone = std::to_string(killed.pid());
  ASSERT_EQ(StatusText(killed.Wait()), "ended by signal 9");
  std::set<std::string> left = Entries(dir.path());
  left.erase("g.rlm");
  left.erase("o.tap");
  ASSERT_EQ(left.size(), 1u) << "the killed run left no hidden file";
  const std::string leftover = *left.begin();
  EXPECT_EQ(leftover.rfind(".o.tap." + gone + ".", 0), 0u) << leftover;
  const std::string running = std::to_string(getpid());
  const std::set<std::string> others = {".o.tap." + running + ".Ab12Cd", ".x.tap." + gone + ".Ab12Cd",
                                        ".o.tap.Ab12Cd", ".o.tap." + gone + ".Ab12C", "o.tap." + gone + ".Ab12Cd"};
  for (const std::string& name : others) WriteFileBytes(dir.File(name), "not a leftover");
  Child next("rlmflat", {"g.rlm", "o.tap"}, dir, {});
  next.CloseInput();
  EXPECT_EQ(StatusText(next.Wait()), "status 0") << next.Text();
  std::set<std::string> expected = others;
  expected.insert({"g.rlm", "o.tap"});
  EXPECT_EQ(Entries(dir.path()), expected);
}

// 14: a signal that comes once the output is in place no longer turns the finished run into an
// interrupted one. The signal is sent as soon as the output's name appears, while the run
// still has its input (400 000 samples) to free.
TEST(FailedRuns, ASignalAfterTheOutputIsInPlaceLeavesTheRunFinished) {
  std::vector<uint8_t> wave;
  for (int i = 0; i < 40000; ++i) wave.insert(wave.end(), {0x20, 0x20, 0x20, 0x20, 0x20, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0});
  const std::string sampling = VocBuilder().Sound9(44100, wave).Terminator().Bytes();
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGTERM, SIGINT}) {
    SCOPED_TRACE("signal " + std::to_string(sig));
    TempDir dir;
    WriteFileBytes(dir.File("in.voc"), sampling);
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
    Child child("pulsein", {"in.voc", "o.tap"}, dir, {});
    child.CloseInput();
    bool appeared = false;
    alignas(inotify_event) char events[4096];
    while (!appeared) {
      pollfd p{watch, POLLIN, 0};
      ASSERT_EQ(poll(&p, 1, kTimeLimit * 1000), 1) << "o.tap never appeared\n" << child.Text();
      const ssize_t got = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        if (e->len != 0 && std::string(e->name) == "o.tap") appeared = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    kill(child.pid(), sig);
    EXPECT_EQ(StatusText(child.Wait()), "status 0") << child.Text();
    close(watch);
    EXPECT_EQ(ReadFileBytes(dir.File("o.tap")).substr(0, kTapSig.size()), kTapSig);
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"in.voc", "o.tap"}));
  }
}

}  // namespace
