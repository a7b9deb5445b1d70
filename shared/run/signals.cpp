#include "shared/run/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// The handler may run at any moment between two instructions: it only reads fixed buffers whose
// slot is marked in use after the name has been stored, and calls async-signal-safe functions.
constexpr int kSlots = 8;
constexpr size_t kPathMax = 4096;

// A slot is free (0), being filled (1) or holds a name to remove (2).
struct TempSlot {
  std::atomic<int> state{0};
  char path[kPathMax];
};

TempSlot slots[kSlots];
std::atomic<const termios*> terminal{nullptr};
std::atomic<bool> installed{false};
std::atomic<bool> quit_installed{false};
// HoldFatalSignals: a signal is only noted in `held_signal` (0: none came).
std::atomic<bool> holding{false};
std::atomic<int> held_signal{0};

void RemoveTempFiles() {
  for (TempSlot& s : slots)
    if (s.state.load() == 2) unlink(s.path);
}

void OnFatalSignal(int sig) {
  if (holding.load()) {
    int none = 0;
    held_signal.compare_exchange_strong(none, sig);
    return;
  }
  RemoveTempFiles();
  if (const termios* t = terminal.load()) tcsetattr(0, TCSANOW, t);
  // Ended by the signal itself: the parent sees it, and a shell reports 128 + its number.
  signal(sig, SIG_DFL);
  raise(sig);
}

void Handle(int sig) {
  struct sigaction sa {};
  sa.sa_handler = OnFatalSignal;
  // The handler returns only while signals are held: interrupted calls then go on.
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&sa.sa_mask, s);
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
  if (installed.exchange(true)) return;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) Handle(sig);
  signal(SIGXFSZ, SIG_IGN);
}

void RestoreTerminalOnSignal(const termios* saved) {
  terminal.store(saved);
  InstallSignalHandlers();
  if (!quit_installed.exchange(true)) Handle(SIGQUIT);
}

void ForgetTerminal() { terminal.store(nullptr); }

int RememberTempFile(const char* path) {
  const size_t len = std::strlen(path);
  if (len >= kPathMax) return -1;
  for (int i = 0; i < kSlots; ++i) {
    TempSlot& s = slots[i];
    int expected = 0;
    if (!s.state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(s.path, path, len + 1);
    s.state.store(2);
    return i;
  }
  return -1;
}

void ForgetTempFile(int slot) {
  if (slot >= 0 && slot < kSlots) slots[slot].state.store(0);
}

void HoldFatalSignals() { holding.store(true); }

void ReleaseFatalSignals() {
  if (!holding.exchange(false)) return;
  if (const int sig = held_signal.exchange(0)) raise(sig);
}
