// Runs the items of a job on several threads at once, the calling thread among them; where a
// thread cannot be started, the threads already running (at least the calling one) do the rest.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>

// Starts `body` on a thread of its own and returns it; throws std::system_error where no
// thread can be started.
using ThreadStart = std::jthread (*)(std::function<void()> body);

// The start ParallelFor uses unless a ScopedThreadStart is in force: a std::jthread.
std::jthread StartThread(std::function<void()> body);

// Runs item(k) once for every k in [0, count) on up to `threads` threads at once (the calling
// thread and up to threads - 1 started ones; never more threads than items), each taking the
// next item not yet taken, so items start in order of k. A thread that cannot be started leaves
// its share to those running; with none started every item runs on the calling thread, in
// order. Returns once every item has run, then rethrows the exception of the lowest k whose
// item threw (every other item still ran). `item` is called from several threads at once, and
// only during the call.
void ParallelFor(size_t count, size_t threads, const std::function<void(size_t)>& item);

// For tests: while one lives, every ParallelFor starts its threads through `start` (one that
// throws std::system_error stands for a machine out of threads); at its end StartThread is in
// force again. Made and ended only while no ParallelFor runs; not nested. (Process tests set
// RLM_TEST_NO_THREADS=1 instead: no thread is ever started, see parallel_for.cpp.)
class ScopedThreadStart {
 public:
  explicit ScopedThreadStart(ThreadStart start);
  ~ScopedThreadStart();
  ScopedThreadStart(const ScopedThreadStart&) = delete;
  ScopedThreadStart& operator=(const ScopedThreadStart&) = delete;
};
