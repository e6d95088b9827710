// The threads of a growing pool under concurrent use.

#include "platform/thread_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>
#include <thread>

#include "testing/waiting.h"

namespace clipmora::testing {
namespace {

TEST(GrowingThreadPoolTest, NoJobWaitsForAnotherToFinish) {
  constexpr int kJobs = 64;
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  {
    GrowingThreadPool pool;
    // Each job waits until every job has started: with a bounded pool they
    // would not all start, and each gives up at its deadline.
    for (int i = 0; i < kJobs; ++i) {
      pool.submit([&] {
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        changed.wait_for(lock, kPatience, [&] { return started == kJobs; });
      });
    }
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, kPatience, [&] { return started == kJobs; }));
  }
}

TEST(GrowingThreadPoolTest, ReusesIdleThreads) {
  GrowingThreadPool pool;
  for (int i = 0; i < 200; ++i) {
    std::promise<void> done;
    pool.submit([&] { done.set_value(); });
    done.get_future().wait();
    ASSERT_TRUE(eventually([&] { return pool.idle_thread_count() == pool.thread_count(); }));
  }
  EXPECT_EQ(pool.thread_count(), 1u);
}

TEST(GrowingThreadPoolTest, ThreadsOfABurstRetireOnceIdleAndLaterJobsStillRun) {
  constexpr int kJobs = 32;
  GrowingThreadPool pool(std::chrono::milliseconds(20));
  std::latch all_running(kJobs);
  // The jobs hold their threads until they are counted: a thread whose job
  // has ended may retire before a busy machine lets the count be taken.
  std::promise<void> counted;
  const std::shared_future<void> release = counted.get_future().share();
  for (int i = 0; i < kJobs; ++i) {
    pool.submit([&all_running, release] {
      all_running.count_down();
      release.wait();
    });
  }
  all_running.wait();
  EXPECT_EQ(pool.thread_count(), static_cast<std::size_t>(kJobs));
  counted.set_value();
  EXPECT_TRUE(eventually([&] { return pool.thread_count() == 0; }));

  std::promise<void> done;
  pool.submit([&] { done.set_value(); });
  EXPECT_EQ(done.get_future().wait_for(kPatience), std::future_status::ready);
}

// Jobs submitted while the only thread is deciding to retire: each one runs.
TEST(GrowingThreadPoolTest, NoJobIsLostWhileThreadsRetire) {
  GrowingThreadPool pool(std::chrono::milliseconds(1));
  for (int round = 0; round < 500; ++round) {
    std::promise<void> done;
    pool.submit([&] { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(kPatience), std::future_status::ready) << "round " << round;
    const auto idle_since = std::chrono::steady_clock::now();
    const auto pause = std::chrono::microseconds(round % 40 * 50);  // around the thread's lifetime
    while (std::chrono::steady_clock::now() - idle_since < pause) std::this_thread::yield();
  }
}

}  // namespace
}  // namespace clipmora::testing
