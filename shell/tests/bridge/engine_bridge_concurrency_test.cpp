// The bridge under requests from many threads at once, an engine killed
// while requests wait, a shutdown racing new requests, a shutdown while
// request lines wait for room in the input of an engine that reads nothing,
// and thousands of requests waiting on a stopped engine.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <latch>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bridge/engine_bridge.h"
#include "json/json_record.h"
#include "bridge/support/bridge_test_support.h"
#include "testing/process_state.h"
#include "testing/waiting.h"

namespace clipmora::testing {
namespace {

// The answer every request gets once the bridge is shutting down, in the RequestLog form of "ok …"
// or "error …" followed by the text.
const std::string kShuttingDown = "error Ứng dụng đang tắt.";

// The loop runs ten rounds because the race depends on timing. In each round the latch releases
// both callers together, so both first requests race to start the engine.
TEST(EngineBridgeConcurrencyTest, TwoFirstRequestsArrivingTogetherStartOneEngineAndWriteTwoWholeLines) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    EngineFolders folders;
    auto bridge = new_engine_bridge(folders.paths);
    auto log = std::make_shared<RequestLog>();
    std::latch together(2);
    std::vector<std::thread> callers;
    // Each name is copied out of its literal, so each lambda captures its own string by value.
    for (const std::string name : {"a", "b"}) {
      callers.emplace_back([&, name] {
        together.arrive_and_wait();
        // The 50,000-character padding makes every line long. Two writes that interleaved would
        // then leave lines that fail to parse further down.
        request_engine(*bridge, "echo", JsonValue{{"from", name}, {"padding", std::string(50'000, 'p')}},
                       std::nullopt, log->answer_to(name));
      });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_TRUE(log->answer("a").starts_with(R"(ok {"from":"a",)"));
    EXPECT_TRUE(log->answer("b").starts_with(R"(ok {"from":"b",)"));

    const auto records = folders.engine_records();
    // Exactly one engine record shows that only one engine started despite the race, and two lines
    // show that each request was written once.
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].lines.size(), 2u);
    std::set<std::uint64_t> ids;
    for (const auto& line : records[0].lines) {
      auto request = read_json_text<JsonValue>(line);
      ASSERT_TRUE(request) << line.substr(0, 100);
      ids.insert(request->at("id").get<std::uint64_t>());
    }
    // No other request went to this engine, so the two racing requests must have taken ids 1 and
    // 2, in either order.
    EXPECT_EQ(ids, (std::set<std::uint64_t>{1, 2}));
  }
}

// Eight threads send 100 requests each, 800 in all. Requests with an even i are "events" requests
// with their own channel, and those with an odd i are "echo" requests without one.
TEST(EngineBridgeConcurrencyTest, RequestsFromManyThreadsEachGetTheirOwnReplyOnce) {
  EngineFolders folders;
  auto bridge = new_engine_bridge(folders.paths);
  auto log = std::make_shared<RequestLog>();
  constexpr int kThreads = 8;
  constexpr int kRequestsEach = 100;
  std::vector<std::thread> callers;
  for (int thread = 0; thread < kThreads; ++thread) {
    callers.emplace_back([&, thread] {
      for (int i = 0; i < kRequestsEach; ++i) {
        const std::string name = std::to_string(thread) + "/" + std::to_string(i);
        std::optional<Channel> events;
        // The channel number is thread × 1000 + i. For example, thread 3 with i 42 gets 3042,
        // which is unique because i stays below 1000.
        if (i % 2 == 0) events = log->channel(static_cast<std::uint32_t>(thread * 1000 + i));
        request_engine(*bridge, i % 2 == 0 ? "events" : "echo",
                       i % 2 == 0 ? JsonValue::array({JsonValue(name)}) : JsonValue(name), events,
                       log->answer_to(name));
      }
    });
  }
  for (auto& caller : callers) caller.join();
  ASSERT_TRUE(log->wait_for_answers(kThreads * kRequestsEach));
  for (int thread = 0; thread < kThreads; ++thread) {
    for (int i = 0; i < kRequestsEach; ++i) {
      const std::string name = std::to_string(thread) + "/" + std::to_string(i);
      // An events request must answer "done", while an echo request must answer its own name as a
      // JSON string, and each name must be answered exactly once.
      EXPECT_EQ(log->answer(name), i % 2 == 0 ? R"(ok "done")" : R"(ok ")" + name + "\"");
      EXPECT_EQ(log->answer_count(name), 1u) << name;
    }
  }
  // Each event reached its own request's channel before that request's reply.
  const auto entries = log->entries();
  for (std::size_t at = 0; at < entries.size(); ++at) {
    if (!entries[at].channel) continue;
    // An event's text is its JSON string, such as "\"3/42\"", and dropping the quotes leaves 3/42.
    // std::stoi of "3/42" stops at the "/" and gives 3, and the part after the "/" gives 42, so
    // the expected channel is 3042.
    const std::string name = entries[at].text.substr(1, entries[at].text.size() - 2);
    EXPECT_EQ(*entries[at].channel, static_cast<std::uint32_t>(std::stoi(name) * 1000 +
                                                               std::stoi(name.substr(name.find('/') + 1))));
    // The reply is found by the request's name, and its position in the log must come after the
    // event's position.
    const auto reply = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.request == name; });
    EXPECT_GT(reply - entries.begin(), static_cast<std::ptrdiff_t>(at)) << name;
  }
  shutdown_engine(*bridge);
}

// The engine is killed from outside while 100 requests wait for it.
TEST(EngineBridgeConcurrencyTest, EveryRequestWaitingOnAKilledEngineIsAnsweredAndNothingIsLeftBehind) {
  EngineFolders folders;
  auto bridge = new_engine_bridge(folders.paths);
  // The test makes 50 kills, each with 100 "never" requests waiting. The test expects no answer to
  // these until the kill.
  constexpr int kKills = 50;
  constexpr int kWaiting = 100;
  std::size_t descriptors_after_first = 0;
  std::size_t threads_after_first = 0;
  std::chrono::steady_clock::duration slowest{0};
  int pid = engine_pid(*bridge);
  for (int kill = 1; kill <= kKills; ++kill) {
    SCOPED_TRACE(kill);
    ASSERT_NE(pid, 0);
    auto log = std::make_shared<RequestLog>();
    for (int i = 0; i < kWaiting; ++i) {
      request_engine(*bridge, "never", nullptr, std::nullopt, log->answer_to(std::to_string(i)));
    }
    // Lines are written and read in order: once the engine answers the
    // request after them, all of them wait on it.
    ASSERT_EQ(engine_pid(*bridge), pid);
    const auto killed_at = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(log->wait_for_answers(kWaiting, kPatience));
    for (const auto& entry : log->entries()) {
      // After a kill, every waiting request must get the stopped answer, and the slowest delay
      // measured from the kill is recorded.
      EXPECT_EQ(entry.text, kStopped);
      slowest = std::max(slowest, entry.time - killed_at);
    }
    EXPECT_EQ(log->entries().size(), static_cast<std::size_t>(kWaiting)) << "each request is answered once";

    const int next_pid = engine_pid(*bridge);
    // Asking for the pid starts a replacement engine, which the next round then kills in turn.
    EXPECT_NE(next_pid, pid) << "a new engine serves the next request";
    pid = next_pid;
    // The baseline counts are taken after the first kill, so they include one replacement engine
    // and its reader. Later kills must not raise them, which would show leaked descriptors or
    // threads.
    if (kill == 1) {
      descriptors_after_first = count_entries_of_this_process("fd");
      threads_after_first = count_entries_of_this_process("task");
    }
  }
  // A reader that has finished may take a moment to leave its thread.
  EXPECT_TRUE(eventually([&] {
    return count_entries_of_this_process("fd") <= descriptors_after_first &&
           count_entries_of_this_process("task") <= threads_after_first;
  })) << "descriptors " << count_entries_of_this_process("fd") << " (after the first kill "
      << descriptors_after_first << "), threads " << count_entries_of_this_process("task") << " (after the first kill "
      << threads_after_first << ")";
  // The slowest delay is only printed and is never asserted.
  std::printf("[ measured ] slowest answer after a kill: %.1f ms\n",
              std::chrono::duration<double, std::milli>(slowest).count());
  shutdown_engine(*bridge);
}

// Four threads send 60 requests each. Every third request is "never", so it can only end with the
// shutdown answer.
TEST(EngineBridgeConcurrencyTest, ShutdownRacingNewRequestsAnswersEachOnceAndNoEngineStartsAfterIt) {
  EngineFolders folders;
  auto bridge = new_engine_bridge(folders.paths);
  auto log = std::make_shared<RequestLog>();
  constexpr int kThreads = 4;
  constexpr int kRequestsEach = 60;
  // The latch counts the main thread too, so the main thread starts waiting for answers only once
  // every caller is running.
  std::latch started(kThreads + 1);
  std::vector<std::thread> callers;
  for (int thread = 0; thread < kThreads; ++thread) {
    callers.emplace_back([&, thread] {
      started.arrive_and_wait();
      for (int i = 0; i < kRequestsEach; ++i) {
        const std::string name = std::to_string(thread) + "/" + std::to_string(i);
        request_engine(*bridge, i % 3 == 0 ? "never" : "echo", name, std::nullopt, log->answer_to(name));
      }
    });
  }
  started.arrive_and_wait();
  // Shutting down after 20 answers places the shutdown in the middle of the stream of requests.
  ASSERT_TRUE(log->wait_for_answers(20));
  shutdown_engine(*bridge);
  for (auto& caller : callers) caller.join();

  ASSERT_TRUE(log->wait_for_answers(kThreads * kRequestsEach));
  for (int thread = 0; thread < kThreads; ++thread) {
    for (int i = 0; i < kRequestsEach; ++i) {
      const std::string name = std::to_string(thread) + "/" + std::to_string(i);
      const std::string answer = log->answer(name);
      if (i % 3 == 0) {
        EXPECT_EQ(answer, kShuttingDown) << name;
      } else {
        // An echo request may have been answered before the shutdown or refused because of it, but
        // never both.
        EXPECT_TRUE(answer == R"(ok ")" + name + "\"" || answer == kShuttingDown) << name << ": " << answer;
      }
      EXPECT_EQ(log->answer_count(name), 1u) << name;
    }
  }
  // A single engine record shows that no request made after the shutdown started a new engine.
  EXPECT_EQ(folders.engine_records().size(), 1u);
}

// The engine takes no more input, by its own doing or because it is stopped
// by SIGSTOP, while 3,000 requests of 2 KB come from six threads: the first
// fill its input pipe, the next one's line waits for room in it and the rest
// wait behind that one. A shutdown must still end at once.
TEST(EngineBridgeConcurrencyTest, ShutdownEndsAnEngineThatReadsNothingWhileLinesWaitForRoomInItsInput) {
  // The engine stops reading in one of two ways: it ignores its input on request, or it is frozen
  // by SIGSTOP.
  for (const bool stopped_by_signal : {false, true}) {
    SCOPED_TRACE(stopped_by_signal ? "engine stopped by SIGSTOP" : "engine that stopped reading");
    EngineFolders folders;
    auto bridge = new_engine_bridge(folders.paths);
    const int pid = engine_pid(*bridge);
    ASSERT_NE(pid, 0);
    if (stopped_by_signal) {
      ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    } else {
      auto stop = std::make_shared<RequestLog>();
      // The engine answers "ok null" to stop_reading before it stops reading, so the test can be
      // sure it has taken effect.
      request_engine(*bridge, "stop_reading", nullptr, std::nullopt, stop->answer_to("stop"));
      ASSERT_EQ(stop->answer("stop"), "ok null");
    }

    auto log = std::make_shared<RequestLog>();
    constexpr int kThreads = 6;
    // Six threads send 500 lines of about 2 KB each, roughly 6 MB in all, which is far more than a
    // pipe buffer holds. That is why writers end up blocked in write.
    constexpr int kRequestsEach = 500;
    std::vector<std::thread> callers;
    for (int thread = 0; thread < kThreads; ++thread) {
      callers.emplace_back([&, thread] {
        for (int i = 0; i < kRequestsEach; ++i) {
          const std::string name = std::to_string(thread) + "/" + std::to_string(i);
          request_engine(*bridge, "echo", JsonValue(std::string(2048, 'p')), std::nullopt, log->answer_to(name));
        }
      });
    }
    // The check only goes ahead once some thread of this process is actually blocked writing to
    // the engine.
    EXPECT_TRUE(eventually([] { return a_thread_waits_in_write(getpid()); }))
        << "no request's line ever waited for room in the engine's input";

    auto shutdown = std::async(std::launch::async, [&] { shutdown_engine(*bridge); });
    // If shutdown does not end in time, the engine is killed so that the test can still end.
    EXPECT_TRUE(await_in_time(shutdown, kPatience, [&] { ::kill(pid, SIGKILL); }))
        << "shutdown did not end while a line waited for room in the engine's input";
    for (auto& caller : callers) caller.join();

    EXPECT_TRUE(process_has_ended(pid)) << "the engine outlived the shutdown";
    ASSERT_TRUE(log->wait_for_answers(kThreads * kRequestsEach));
    const auto answers = log->entries();
    EXPECT_EQ(answers.size(), static_cast<std::size_t>(kThreads * kRequestsEach)) << "each request is answered once";
    const auto other = std::find_if(answers.begin(), answers.end(),
                                    [](const RequestLog::Entry& entry) { return entry.text != kShuttingDown; });
    // The engine answered nothing, so every answer must be the shutdown answer.
    EXPECT_TRUE(other == answers.end()) << other->request << ": " << other->text;
    EXPECT_EQ(folders.engine_records().size(), 1u) << "an engine started after the shutdown";
  }
}

// 5,000 requests of 100 bytes come while the engine is stopped by SIGSTOP:
// far more than its input holds. Making them waits for nothing, the process
// keeps its few threads, and every request settles however the wait ends:
// the engine resumes, is killed, or the shell shuts down.
TEST(EngineBridgeConcurrencyTest, RequestsWaitingOnAStoppedEngineHoldNoThreadAndEachSettlesHoweverTheWaitEnds) {
  // Each round freezes a fresh engine and ends the wait in a different way: the engine is resumed,
  // killed, or the shell shuts down.
  enum class Ending { resumed, killed, shut_down };
  for (const Ending ending : {Ending::resumed, Ending::killed, Ending::shut_down}) {
    SCOPED_TRACE(ending == Ending::resumed ? "resumed" : ending == Ending::killed ? "killed" : "shut down");
    EngineFolders folders;
    auto bridge = new_engine_bridge(folders.paths);
    const int pid = engine_pid(*bridge);
    ASSERT_NE(pid, 0);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);

    auto log = std::make_shared<RequestLog>();
    constexpr int kRequests = 5000;
    // Each parameter is the index, a "/", and 90 p's. For example, request 7 sends "7/pppp…", 92
    // characters in all.
    const auto padded = [](int i) { return std::to_string(i) + "/" + std::string(90, 'p'); };
    auto requests = std::async(std::launch::async, [&] {
      for (int i = 0; i < kRequests; ++i) {
        request_engine(*bridge, "echo", padded(i), std::nullopt, log->answer_to(std::to_string(i)));
      }
    });
    // Making the 5,000 requests must return while the engine is still frozen, which shows that
    // callers do not wait for it.
    ASSERT_TRUE(await_in_time(requests, kPatience, [&] { ::kill(pid, SIGKILL); }))
        << "making the requests waited for the stopped engine";
    EXPECT_TRUE(eventually([] { return a_thread_waits_in_write(getpid()); }))
        << "no request's line ever waited for room in the engine's input";
    // Fewer than 100 threads while 5,000 requests wait shows that a queued request does not hold a
    // thread of its own.
    EXPECT_LT(thread_count(getpid()), 100u) << "threads while 5,000 requests wait";

    if (ending == Ending::resumed) {
      ASSERT_EQ(::kill(pid, SIGCONT), 0);
    } else if (ending == Ending::killed) {
      ASSERT_EQ(::kill(pid, SIGKILL), 0);
    } else {
      auto shutdown = std::async(std::launch::async, [&] { shutdown_engine(*bridge); });
      EXPECT_TRUE(await_in_time(shutdown, kPatience, [&] { ::kill(pid, SIGKILL); }))
          << "shutdown did not end while lines waited for the stopped engine";
      EXPECT_TRUE(process_has_ended(pid)) << "the engine outlived the shutdown";
    }
    ASSERT_TRUE(log->wait_for_answers(kRequests, kPatience))
        << log->entries().size() << " of " << kRequests << " requests answered";
    EXPECT_EQ(log->entries().size(), static_cast<std::size_t>(kRequests)) << "each request is answered once";
    std::map<std::string, std::string> answers;
    // The answers are keyed by request name, so each index can be checked whatever order the
    // answers came in.
    for (const auto& entry : log->entries()) answers[entry.request] = entry.text;
    for (int i = 0; i < kRequests; ++i) {
      const std::string& answer = answers[std::to_string(i)];
      const std::string echo = R"(ok ")" + padded(i) + '"';
      if (ending == Ending::resumed) {
        ASSERT_EQ(answer, echo) << i;
      } else if (ending == Ending::killed) {
        // Written to the killed engine, or the line under way as it died, or
        // written later to the engine that replaced it.
        ASSERT_TRUE(answer == kStopped || answer.starts_with("error Không gửi được lệnh tới động cơ: ") ||
                    answer == echo)
            << i << ": " << answer;
      } else {
        ASSERT_EQ(answer, kShuttingDown) << i;
      }
    }
    if (ending == Ending::resumed) {
      // Each line whole, in the order the requests came (after "pid", number 1).
      const auto records = folders.engine_records();
      ASSERT_EQ(records.size(), 1u);
      ASSERT_EQ(records[0].lines.size(), static_cast<std::size_t>(kRequests + 1));
      for (int i = 0; i < kRequests; ++i) {
        ASSERT_EQ(records[0].lines[i + 1], R"({"id":)" + std::to_string(i + 2) + R"(,"method":"echo","params":")" +
                                               padded(i) + R"("})")
            << i;
      }
    }
    // Every round ends with a shutdown, including the round that already shut down.
    shutdown_engine(*bridge);
  }
}

}  // namespace
}  // namespace clipmora::testing
