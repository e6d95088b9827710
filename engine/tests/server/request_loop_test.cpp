// The input loop and request tasks in-process, with dispatchers that wait,
// report progress or fail.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/pipes.h"
#include "platform/process.h"
#include "server/request_loop.h"
#include "testing/temp_folder.h"
#include "testing/waiting.h"

namespace clipmora::testing {
namespace {

using ::testing::HasSubstr;

// Waits until the request is cancelled.
void wait_for_cancellation(std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any never;
  std::unique_lock lock(mutex);
  // The predicate is never true, so the wait returns only once stop is requested on the token.
  never.wait(lock, stop, [] { return false; });
}

class RequestLoopTest : public ::testing::Test {
 protected:
  // Closing the input ends the loop before the join. Without it, a test that leaves the input open
  // would hang, and destroying a joinable thread would terminate the run.
  ~RequestLoopTest() override {
    input_.write_end.reset();
    if (loop_.joinable()) loop_.join();
  }

  void start(RequestDispatcher dispatch) {
    // services_ is optional because RequestServices needs the dispatcher, which is known only when
    // start is called.
    services_.emplace(RequestServices{directories_, std::move(dispatch)});
    // The loop holds its own copy of the sender for as long as it runs.
    loop_ = std::thread([this, sender = channel_.sender] {
      InputLineReader reader(input_.read_end.get());
      run_input_loop(reader, sender, *services_);
    });
    // With the test's copy released, next_line returns nothing once the loop and every request
    // have finished.
    channel_.sender.release();
  }

  void send(const std::string& line) { ASSERT_TRUE(write_all(input_.write_end.get(), line + "\n")); }
  void close_input() { input_.write_end.reset(); }
  // The next output line; nothing once the loop and every request have let go of the channel.
  std::optional<std::string> next_line() { return channel_.receiver.next_line(); }

  TempFolder root_;
  // Declared after root_ so it is built from it; the log goes under data/logs.
  const EngineDirectories directories_{root_ / "data", root_ / "config", root_ / "sfx"};
  Pipe input_ = open_pipe().value();
  OutputChannel channel_ = make_output_channel();
  std::optional<RequestServices> services_;
  std::thread loop_;
};

TEST_F(RequestLoopTest, RepliesComeInCompletionOrderAndCancelledRequestsGetNone) {
  start([](const std::string& method, JsonValue, const EventSink&, std::stop_token stop) -> Result<JsonValue> {
    // "wait" blocks until cancelled; every other method is answered with its own name.
    if (method == "wait") wait_for_cancellation(stop);
    return JsonValue(method);
  });
  send(R"({"id":1,"method":"wait"})");
  send(R"({"id":2,"method":"quick"})");
  // Request 2 is answered while request 1 is still running.
  EXPECT_EQ(next_line(), R"({"id":2,"ok":"quick"})");
  close_input();
  // Closing the input cancels request 1, which sends no reply, and the channel then ends.
  EXPECT_EQ(next_line(), std::nullopt);
  loop_.join();
}

TEST_F(RequestLoopTest, CancellingARequestKillsItsChildProcess) {
  std::promise<void> started;
  std::atomic<int> ending_signal{0};
  start([&](const std::string&, JsonValue, const EventSink&, std::stop_token stop) -> Result<JsonValue> {
    // A long sleep child. wait(stop) returns when the child exits, and a stop request kills it.
    auto child = start_process(ProcessCommand{"sleep", {"300"}});
    if (!child) return child.failure();
    started.set_value();
    auto exit = child->wait(stop);
    if (exit) ending_signal = exit->signal;
    return JsonValue(nullptr);
  });
  send(R"({"id":1,"method":"render"})");
  // The input is closed only once the child is running, so the cancellation reaches child->wait.
  ASSERT_EQ(started.get_future().wait_for(testing::kPatience), std::future_status::ready);
  close_input();
  EXPECT_EQ(next_line(), std::nullopt);
  loop_.join();
  // The child was ended by SIGKILL.
  EXPECT_EQ(ending_signal, SIGKILL);
}

TEST_F(RequestLoopTest, EventsOfARequestComeBeforeItsReply) {
  start([](const std::string&, JsonValue params, const EventSink& events, std::stop_token) -> Result<JsonValue> {
    events(JsonValue{{"stage", "a"}});
    events(JsonValue{{"stage", "b"}});
    return params;
  });
  send(R"({"id":4,"method":"m","params":{"z":1,"a":[true,null]}})");
  EXPECT_EQ(next_line(), R"({"event":{"stage":"a"},"id":4})");
  EXPECT_EQ(next_line(), R"({"event":{"stage":"b"},"id":4})");
  // params come back as the result, their members in key order.
  EXPECT_EQ(next_line(), R"({"id":4,"ok":{"a":[true,null],"z":1}})");
}

TEST_F(RequestLoopTest, AFaultingRequestIsAnsweredAndLoggedAndTheOthersGoOn) {
  start([](const std::string& method, JsonValue, const EventSink&, std::stop_token) -> Result<JsonValue> {
    // A thrown exception becomes an internal-error reply carrying its message, and is logged at
    // error level.
    if (method == "fault") throw std::runtime_error("hỏng bộ nhớ");
    return JsonValue(nullptr);
  });
  send(R"({"id":1,"method":"fault"})");
  EXPECT_EQ(next_line(), R"({"error":"Lỗi nội bộ của động cơ: hỏng bộ nhớ","id":1})");
  // The next request is still served after the fault.
  send(R"({"id":2,"method":"m"})");
  EXPECT_EQ(next_line(), R"({"id":2,"ok":null})");

  std::ifstream log(root_ / "data" / "logs" / "app.log.jsonl");
  std::string line;
  ASSERT_TRUE(std::getline(log, line));
  EXPECT_THAT(line, HasSubstr(R"("level":"error","area":"ứng dụng","message":"Lỗi nội bộ của động cơ: hỏng bộ nhớ"})"));
}

}  // namespace
}  // namespace clipmora::testing
