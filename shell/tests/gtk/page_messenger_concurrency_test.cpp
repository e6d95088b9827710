/*
 * Exercises PageMessenger across threads. Scripts are posted from any thread, the messenger calls
 * its wake function once for a batch, and the main thread runs the queued scripts by draining.
 * FakeMainThread stands in for the event loop by counting wakes under a mutex. The tests check
 * order within each thread, that close drops queued scripts and refuses later posts, and that
 * calls answered on worker threads reach their document in order and then release their channel
 * sinks.
 */
#include "gtk/page_messenger.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gtk/page_calls.h"
#include "gtk/support/delivered_messages.h"
#include "testing/waiting.h"

namespace clipmora {
namespace {

// The main thread of these tests: it drains the messenger each time it is
// woken, as the event loop does.
class FakeMainThread {
 public:
  // Wakes are counted rather than kept as a flag, so a wake that arrives while the main thread is
  // draining is not lost.
  void wake() {
    std::lock_guard lock(mutex_);
    ++wakes_;
    changed_.notify_all();
  }
  // Waits for a wake (at most `deadline`); false when none came.
  bool wait_for_wake(std::chrono::milliseconds deadline) {
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wakeups, and each successful return uses up one wake.
    if (!changed_.wait_for(lock, deadline, [&] { return wakes_ > 0; })) return false;
    --wakes_;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int wakes_ = 0;
};

TEST(PageMessengerConcurrencyTest, ScriptsFromManyThreadsRunOnTheMainThreadEachThreadsInItsOwnOrder) {
  FakeMainThread main_thread;
  PageMessenger messenger([&] { main_thread.wake(); });
  // Shows the page the posters address before any post is made.
  messenger.show_document("page");
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        ASSERT_TRUE(messenger.post("page", std::to_string(t) + ":" + std::to_string(i)).ok());
      }
    });
  }
  // next[t] is the number expected next from thread t; only order within a thread is checked, not
  // order across threads.
  std::vector<int> next(kThreads, 0);
  int run = 0;
  while (run < kThreads * kEach) {
    // Each pass waits for one wake and then drains everything queued, so one wake may run many
    // scripts. The patience bound turns a lost wake into a failure rather than a hang.
    ASSERT_TRUE(main_thread.wait_for_wake(testing::kPatience)) << "woken too seldom; ran " << run;
    messenger.drain([&](const std::string& script) {
      const int thread = std::stoi(script.substr(0, script.find(':')));
      const int number = std::stoi(script.substr(script.find(':') + 1));
      EXPECT_EQ(number, next[thread]) << "out of order from thread " << thread;
      next[thread] = number + 1;
      ++run;
    });
  }
  for (auto& poster : posters) poster.join();
  EXPECT_EQ(run, kThreads * kEach);
}

TEST(PageMessengerConcurrencyTest, OnceThePageIsGoneNothingQueuedRunsAndLaterPostsFail) {
  int wakes = 0;
  PageMessenger messenger([&] { ++wakes; });
  messenger.show_document("page");
  ASSERT_TRUE(messenger.post("page", "a").ok());
  ASSERT_TRUE(messenger.post("page", "b").ok());
  // The second post joins the batch the first one started and does not wake again.
  EXPECT_EQ(wakes, 1) << "one wake for a batch";
  // Closing drops the two scripts that are already queued.
  messenger.close();
  std::vector<std::string> ran;
  messenger.drain([&](const std::string& script) { ran.push_back(script); });
  EXPECT_TRUE(ran.empty());
  auto late = messenger.post("page", "c");
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), "Giao diện đã đóng.");
}

TEST(PageMessengerConcurrencyTest, CallsAnsweredOnOtherThreadsReachTheirDocumentInOrderAndAreThenLetGo) {
  FakeMainThread main_thread;
  auto messenger = std::make_shared<PageMessenger>([&] { main_thread.wake(); });
  PageCalls calls(messenger);
  ASSERT_TRUE(calls.receive(R"({"document":"page"})", [](Invocation&) {}).ok());
  constexpr int kCalls = 64;
  constexpr int kEach = 50;
  std::vector<std::thread> workers;
  std::vector<std::weak_ptr<ChannelSink>> roads;
  for (int n = 0; n < kCalls; ++n) {
    const std::string call = std::to_string(n + 1);
    // Call n+1 uses id n+1 and channel n+1, so channel and answer deliveries map to the same
    // counter in next.
    const std::string message =
        R"({"id":)" + call + R"(,"page":"page","cmd":"count","args":{"events":"__CHANNEL__:)" + call + R"("}})";
    ASSERT_TRUE(calls.receive(message, [&](Invocation& invocation) {
                       auto events = channel_argument(invocation, "events");
                       ASSERT_TRUE(events.ok());
                       roads.push_back(invocation.channels);
                       // The worker keeps copies of the channel sender and the answer function,
                       // because the invocation goes out of scope when the handler returns.
                       workers.emplace_back([events = *events, answer = invocation.answer, n] {
                         for (int i = 0; i < kEach; ++i) EXPECT_TRUE(events.send(JsonValue(i)).ok());
                         answer(JsonValue(n));
                       });
                     }).ok());
  }
  // Per call: its messages in order, then its answer.
  std::map<std::uint64_t, int> next;
  int answers = 0;
  while (answers < kCalls) {
    ASSERT_TRUE(main_thread.wait_for_wake(testing::kPatience)) << "woken too seldom; answers " << answers;
    for (const auto& delivered : testing::drain_delivered(*messenger)) {
      EXPECT_EQ(delivered["page"], "page");
      if (delivered.contains("channel")) {
        const auto call = delivered["channel"].get<std::uint64_t>();
        EXPECT_EQ(delivered["message"], std::to_string(next[call])) << "call " << call;
        ++next[call];
      } else {
        const auto call = delivered["id"].get<std::uint64_t>();
        // An answer must arrive only after all kEach of its call's channel messages.
        EXPECT_EQ(next[call], kEach) << "call " << call << " answered before all its messages";
        ++answers;
      }
    }
  }
  for (auto& worker : workers) worker.join();
  // After the joins, no channel sink may outlive its answered call, even though its senders were
  // copied to other threads.
  for (const auto& road : roads) EXPECT_TRUE(road.expired());
}

}  // namespace
}  // namespace clipmora
