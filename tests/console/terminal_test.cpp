// The keyboard on a terminal: raw unechoed input, extended keys as 0 + PC scan code, and the
// terminal put back however the program ends. Standard input is a pseudo-terminal here.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shared/run/error.h"
#include "shared/run/keyboard.h"

namespace {

// A pseudo-terminal whose slave side is standard input while the object lives.
class PtyStdin {
 public:
  PtyStdin() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    grantpt(master_);
    unlockpt(master_);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave_, 0);
    saved_ = dup(0);
    dup2(slave_, 0);
    ResetKeyboard();
  }
  ~PtyStdin() {
    ResetKeyboard();
    dup2(saved_, 0);
    close(saved_);
    close(slave_);
    close(master_);
  }
  void Type(const std::string& bytes) {
    EXPECT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  tcflag_t LocalFlags() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t.c_lflag;
  }

 private:
  int master_ = -1, slave_ = -1, saved_ = -1;
};

std::vector<int> ReadKeys(int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(ReadKey());
  return v;
}

TEST(Terminal, ExtendedKeysArriveAsZeroAndScanCode) {
  PtyStdin tty;
  struct Case {
    const char* typed;
    std::vector<int> keys;
  } cases[] = {
      {"\x1b[A", {0, 72}},    {"\x1b[B", {0, 80}},    {"\x1b[C", {0, 77}},   {"\x1b[D", {0, 75}},
      {"\x1b[H", {0, 71}},    {"\x1bOF", {0, 79}},    {"\x1b[5~", {0, 73}},  {"\x1b[6~", {0, 81}},
      {"\x1b[2~", {0, 82}},   {"\x1b[3~", {0, 83}},   {"\x1bOP", {0, 59}},   {"\x1b[15~", {0, 63}},
      {"\x1b[21~", {0, 68}},  {"\x1b[24~", {0, 134}}, {"\x1b[[A", {0, 59}},  {"\x1b[1;5C", {0, 77}},
      {"a\r", {'a', 13}},     {"\x1b", {27}},
  };
  for (const Case& c : cases) {
    tty.Type(c.typed);
    EXPECT_EQ(ReadKeys(static_cast<int>(c.keys.size())), c.keys) << "typed " << c.typed + 1;
  }
  // A sequence of a key without a PC code leaves nothing waiting.
  tty.Type("\x1b[99~");
  usleep(50000);
  EXPECT_FALSE(KeyWaiting());
  tty.Type("x");
  bool waiting = false;
  for (int i = 0; i < 200 && !waiting; ++i) {
    waiting = KeyWaiting();
    if (!waiting) usleep(10000);
  }
  EXPECT_TRUE(waiting);
  EXPECT_TRUE(KeyWaiting());  // looking does not take the key
  EXPECT_EQ(ReadKey(), 'x');
}

TEST(Terminal, RawWhileKeysAreReadAndRestoredAfter) {
  PtyStdin tty;
  const tcflag_t before = tty.LocalFlags();
  ASSERT_TRUE(before & ECHO);
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(tty.LocalFlags() & (ECHO | ICANON), 0u);
  ResetKeyboard();
  EXPECT_EQ(tty.LocalFlags(), before);
}

// Runs `end` in a child whose standard input is the terminal, after a key query.
void EndChild(PtyStdin& tty, void (*end)()) {
  const tcflag_t before = tty.LocalFlags();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    KeyWaiting();
    end();
    _exit(99);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(tty.LocalFlags(), before);
}

TEST(Terminal, RestoredOnEveryWayTheProgramEnds) {
  PtyStdin tty;
  EndChild(tty, [] { std::exit(0); });
  EndChild(tty, [] { std::exit(RunGuarded([]() -> int { Error("Key pressed!"); })); });
  EndChild(tty, [] { raise(SIGTERM); });
  EndChild(tty, [] { raise(SIGINT); });
}

}  // namespace
