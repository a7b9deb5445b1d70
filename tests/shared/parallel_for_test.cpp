#include "shared/run/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace {

// Starts granted before the next one fails (a machine out of threads), and the starts tried.
std::atomic<int> starts_left{0};
std::atomic<int> starts_tried{0};

std::jthread FailingStart(std::function<void()> body) {
  ++starts_tried;
  if (starts_left-- <= 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  return StartThread(std::move(body));
}

}  // namespace

TEST(ParallelFor, EveryItemRunsOnceWhateverThreadsStart) {
  // Starts that fail at once, after one, after some, and never.
  for (const int granted : {0, 1, 3, 1000}) {
    starts_left = granted;
    starts_tried = 0;
    ScopedThreadStart hold(FailingStart);
    std::vector<std::atomic<int>> runs(200);
    std::mutex lock;
    std::vector<std::thread::id> ran_on;
    ParallelFor(runs.size(), 8, [&](size_t k) {
      ++runs[k];
      std::lock_guard<std::mutex> held(lock);
      ran_on.push_back(std::this_thread::get_id());
    });
    for (size_t k = 0; k < runs.size(); ++k) EXPECT_EQ(runs[k], 1) << "granted " << granted << ", item " << k;
    // No more starts are tried once one failed, and never more than the threads asked for.
    EXPECT_EQ(starts_tried, std::min(granted + 1, 7)) << granted;
    if (granted == 0) {
      for (const std::thread::id id : ran_on) EXPECT_EQ(id, std::this_thread::get_id());
    }
  }
}

TEST(ParallelFor, AloneTheCallerRunsTheItemsInOrder) {
  starts_left = 0;
  ScopedThreadStart hold(FailingStart);
  std::vector<size_t> order;
  ParallelFor(5, 4, [&](size_t k) { order.push_back(k); });
  EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4}));
}

TEST(ParallelFor, NeverMoreThreadsThanItems) {
  starts_left = 1000;
  starts_tried = 0;
  ScopedThreadStart hold(FailingStart);
  ParallelFor(3, 16, [](size_t) {});
  EXPECT_EQ(starts_tried, 2);  // the caller is the third
  starts_tried = 0;
  ParallelFor(0, 16, [](size_t) { ADD_FAILURE() << "no items"; });
  ParallelFor(4, 1, [](size_t) {});
  EXPECT_EQ(starts_tried, 0);
}

TEST(ParallelFor, RethrowsTheFirstItemsExceptionAfterAllRan) {
  for (const int granted : {0, 1000}) {
    starts_left = granted;
    ScopedThreadStart hold(FailingStart);
    std::atomic<int> ran{0};
    try {
      ParallelFor(50, 6, [&](size_t k) {
        ++ran;
        if (k == 7 || k == 31) throw std::runtime_error("item " + std::to_string(k));
      });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "item 7");
    }
    EXPECT_EQ(ran, 50) << granted;
  }
}
