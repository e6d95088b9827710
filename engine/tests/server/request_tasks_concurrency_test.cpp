// The request threads, the request-task set and the output channel under
// concurrent use.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "server/output_channel.h"
#include "server/request_tasks.h"
#include "server/thread_pool.h"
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
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return started == kJobs; });
      });
    }
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return started == kJobs; }));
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
  for (int i = 0; i < kJobs; ++i) pool.submit([&] { all_running.arrive_and_wait(); });
  all_running.wait();
  EXPECT_EQ(pool.thread_count(), static_cast<std::size_t>(kJobs));
  EXPECT_TRUE(eventually([&] { return pool.thread_count() == 0; }));

  std::promise<void> done;
  pool.submit([&] { done.set_value(); });
  EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

// Jobs submitted while the only thread is deciding to retire: each one runs.
TEST(GrowingThreadPoolTest, NoJobIsLostWhileThreadsRetire) {
  GrowingThreadPool pool(std::chrono::milliseconds(1));
  for (int round = 0; round < 500; ++round) {
    std::promise<void> done;
    pool.submit([&] { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready) << "round " << round;
    const auto idle_since = std::chrono::steady_clock::now();
    const auto pause = std::chrono::microseconds(round % 40 * 50);  // around the thread's lifetime
    while (std::chrono::steady_clock::now() - idle_since < pause) std::this_thread::yield();
  }
}

TEST(RequestTaskSetTest, CancelReachesRunningTasksOnlyAndDrainWaitsForAll) {
  GrowingThreadPool pool;
  RequestTaskSet tasks;
  std::atomic<int> replied{0};
  std::atomic<int> cancelled{0};
  std::latch replied_tasks_done(10);
  for (int i = 0; i < 10; ++i) {
    tasks.start(pool, [&](RequestTask& task) {
      if (task.claim_reply()) ++replied;
      replied_tasks_done.count_down();
    });
  }
  replied_tasks_done.wait();
  for (int i = 0; i < 10; ++i) {
    tasks.start(pool, [&](RequestTask& task) {
      std::mutex mutex;
      std::condition_variable_any never;
      std::unique_lock lock(mutex);
      never.wait(lock, task.stop_token(), [] { return false; });
      if (!task.claim_reply()) ++cancelled;
    });
  }
  tasks.cancel_all();
  tasks.wait_until_all_ended();
  EXPECT_EQ(replied, 10);
  EXPECT_EQ(cancelled, 10);
}

TEST(RequestTaskTest, EitherTheReplyOrTheCancellationWins) {
  for (int round = 0; round < 500; ++round) {
    RequestTask task;
    std::atomic<bool> claimed{false};
    std::thread replier([&] { claimed = task.claim_reply(); });
    task.cancel();
    replier.join();
    EXPECT_NE(claimed.load(), task.stop_token().stop_requested());
  }
}

TEST(OutputChannelTest, LinesOfEachSenderKeepTheirOrderAndNoneIsLost) {
  constexpr int kSenders = 8;
  constexpr int kLinesEach = 2000;
  auto channel = make_output_channel();
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([s, sender = channel.sender] {
      for (int i = 0; i < kLinesEach; ++i) sender.send(std::to_string(s) + ":" + std::to_string(i));
    });
  }
  channel.sender.release();
  std::map<int, int> next_of_sender;
  int count = 0;
  while (auto line = channel.receiver.next_line()) {
    auto colon = line->find(':');
    int sender = std::stoi(line->substr(0, colon));
    EXPECT_EQ(std::stoi(line->substr(colon + 1)), next_of_sender[sender]++);
    ++count;
  }
  for (auto& thread : senders) thread.join();
  EXPECT_EQ(count, kSenders * kLinesEach);
}

}  // namespace
}  // namespace clipmora::testing
