// The request-task set and the output channel under concurrent use.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "server/output_channel.h"
#include "server/request_tasks.h"
#include "testing/waiting.h"

namespace clipmora::testing {
namespace {

TEST(RequestTaskSetTest, CancelReachesRunningTasksOnlyAndDrainWaitsForAll) {
  GrowingThreadPool pool;
  RequestTaskSet tasks;
  std::atomic<int> replied{0};
  std::atomic<int> cancelled{0};
  std::latch replied_tasks_done(10);
  for (int i = 0; i < 10; ++i) {
    // Each of the first ten tasks claims its reply and counts down the latch.
    tasks.start(pool, [&](RequestTask& task) {
      if (task.claim_reply()) ++replied;
      replied_tasks_done.count_down();
    });
  }
  // Wait until all ten have finished, so none is still running when cancel_all comes.
  replied_tasks_done.wait();
  for (int i = 0; i < 10; ++i) {
    tasks.start(pool, [&](RequestTask& task) {
      std::mutex mutex;
      std::condition_variable_any never;
      std::unique_lock lock(mutex);
      // Blocks until cancel_all requests stop on this task's token.
      never.wait(lock, task.stop_token(), [] { return false; });
      // Once the task is cancelled, claim_reply fails.
      if (!task.claim_reply()) ++cancelled;
    });
  }
  tasks.cancel_all();
  // Returns only after all twenty tasks have ended, so both counters are final.
  tasks.wait_until_all_ended();
  EXPECT_EQ(replied, 10);
  EXPECT_EQ(cancelled, 10);
}

TEST(RequestTaskTest, EitherTheReplyOrTheCancellationWins) {
  for (int round = 0; round < 500; ++round) {
    RequestTask task;
    std::atomic<bool> claimed{false};
    // claim_reply and cancel race each other, 500 times over to vary the timing.
    std::thread replier([&] { claimed = task.claim_reply(); });
    task.cancel();
    replier.join();
    // Exactly one side wins: a claimed reply means stop was not requested, and a requested stop
    // means the claim failed.
    EXPECT_NE(claimed.load(), task.stop_token().stop_requested());
  }
}

TEST(OutputChannelTest, LinesOfEachSenderKeepTheirOrderAndNoneIsLost) {
  constexpr int kSenders = 8;
  constexpr int kLinesEach = 2000;
  auto channel = make_output_channel();
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    // Each thread holds its own copy of the sender.
    senders.emplace_back([s, sender = channel.sender] {
      for (int i = 0; i < kLinesEach; ++i) sender.send(std::to_string(s) + ":" + std::to_string(i));
    });
  }
  // Released so next_line returns nothing once every thread has finished.
  channel.sender.release();
  std::map<int, int> next_of_sender;
  int count = 0;
  while (auto line = channel.receiver.next_line()) {
    auto colon = line->find(':');
    int sender = std::stoi(line->substr(0, colon));
    // Each sender's counter must rise by one per line, so its lines keep their order; lines from
    // different senders may interleave.
    EXPECT_EQ(std::stoi(line->substr(colon + 1)), next_of_sender[sender]++);
    ++count;
  }
  for (auto& thread : senders) thread.join();
  // The total shows no line was lost.
  EXPECT_EQ(count, kSenders * kLinesEach);
}

}  // namespace
}  // namespace clipmora::testing
