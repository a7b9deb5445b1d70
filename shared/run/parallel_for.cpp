#include "shared/run/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// Starts no thread, as a machine out of threads.
std::jthread NoThread(std::function<void()>) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// The start in force: StartThread, or a test's. A hook for the suite's process tests, read from
// the environment at the first ParallelFor: RLM_TEST_NO_THREADS=1 starts no thread, so that
// every ParallelFor runs its items on its calling thread.
std::atomic<ThreadStart>& StartInForce() {
  static std::atomic<ThreadStart> start = [] {
    const char* none = std::getenv("RLM_TEST_NO_THREADS");
    return none && none[0] == '1' ? NoThread : StartThread;
  }();
  return start;
}

}  // namespace

std::jthread StartThread(std::function<void()> body) { return std::jthread(std::move(body)); }

void ParallelFor(size_t count, size_t threads, const std::function<void(size_t)>& item) {
  std::vector<std::exception_ptr> failures(count);
  std::atomic<size_t> next{0};
  const std::function<void()> take = [&] {
    for (size_t k = next++; k < count; k = next++) {
      try {
        item(k);
      } catch (...) {
        failures[k] = std::current_exception();
      }
    }
  };
  {
    const ThreadStart start = StartInForce().load();
    const size_t wanted = std::min(threads, count);
    std::vector<std::jthread> started;
    started.reserve(wanted > 0 ? wanted - 1 : 0);
    for (size_t t = 1; t < wanted; ++t) {
      try {
        started.push_back(start(take));
      } catch (const std::system_error&) {
        break;
      }
    }
    take();
  }  // the started threads are joined here
  for (const std::exception_ptr& e : failures)
    if (e) std::rethrow_exception(e);
}

ScopedThreadStart::ScopedThreadStart(ThreadStart start) { StartInForce().store(start); }

ScopedThreadStart::~ScopedThreadStart() { StartInForce().store(StartThread); }
