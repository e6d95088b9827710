// How each line of the engine's output reaches the waiting requests, and how
// waiting requests are answered in bulk or when they are dropped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bridge/engine_output_reader.h"
#include "bridge/pending_requests.h"
#include "bridge/support/bridge_test_support.h"

namespace clipmora::testing {
namespace {

// Expected mismatch message for an engine that reports protocol 2.
const std::string kMismatch2 = "Động cơ dùng giao thức 2, vỏ cần giao thức 1. Bạn cần cài bản ứng dụng mới.";
// Expected mismatch message when the ready line has no usable protocol. A string "1", a missing
// protocol, a ready value that is not an object, -1 and 1.5 all count as protocol 0.
const std::string kMismatch0 = "Động cơ dùng giao thức 0, vỏ cần giao thức 1. Bạn cần cài bản ứng dụng mới.";

// Requests 7 (with the events channel 70) and 8 (without a channel) wait.
class WaitingRequests {
 public:
  WaitingRequests() {
    add_waiting_request(pending, 7, PendingRequest(log->answer_to("7"), log->channel(70)));
    add_waiting_request(pending, 8, PendingRequest(log->answer_to("8"), std::nullopt));
  }

  // What reached the requests, sorted: "<request>: <answer>" or
  // "channel <n>: <event>".
  std::vector<std::string> delivered() const {
    std::vector<std::string> lines;
    for (const auto& entry : log->entries()) {
      lines.push_back(entry.channel ? "channel " + std::to_string(*entry.channel) + ": " + entry.text
                                    : entry.request + ": " + entry.text);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // Takes pending.mutex because route_engine_line reads and removes entries under the same lock.
  // The ids are sorted so the comparison does not depend on map order.
  std::vector<std::uint64_t> still_waiting() {
    std::lock_guard lock(pending.mutex);
    std::vector<std::uint64_t> ids;
    for (const auto& [id, request] : pending.entries) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // Declared before pending, so it is destroyed after it. A request dropped while still waiting
  // answers through the log, as the last test shows.
  std::shared_ptr<RequestLog> log = std::make_shared<RequestLog>();
  PendingRequests pending;
};

// One input line, the sorted text it should deliver and the ids that should still wait afterwards.
struct RoutingCase {
  std::string line;
  std::vector<std::string> delivered;
  std::vector<std::uint64_t> still_waiting;
};

TEST(LineRoutingTest, EachLineReachesOnlyWhatItNames) {
  const std::vector<std::uint64_t> both = {7, 8};
  // A line with a ready member is treated as a ready line even when it also names a request. A
  // reply with no ok gives null. An error string wins over ok. An error member that is not a
  // string, even null, gives a fixed message. An unknown id is ignored. The id
  // 18446744073709551623 is 2^64 + 7, which must not wrap round to 7.
  const std::vector<RoutingCase> cases = {
      // The ready line: only its protocol counts.
      {R"({"ready":{"protocol":1,"version":"0.2.21"}})", {}, both},
      {R"({"ready":{"protocol":2,"version":"0.2.21"}})", {"7: error " + kMismatch2, "8: error " + kMismatch2}, {}},
      {R"({"ready":{"protocol":"1","version":"0.2.21"}})", {"7: error " + kMismatch0, "8: error " + kMismatch0}, {}},
      {R"({"ready":{"version":"0.2.21"}})", {"7: error " + kMismatch0, "8: error " + kMismatch0}, {}},
      {R"({"ready":1})", {"7: error " + kMismatch0, "8: error " + kMismatch0}, {}},
      {R"({"ready":{"protocol":-1}})", {"7: error " + kMismatch0, "8: error " + kMismatch0}, {}},
      {R"({"ready":{"protocol":1.5}})", {"7: error " + kMismatch0, "8: error " + kMismatch0}, {}},
      {R"({"id":7,"ok":5,"ready":{"protocol":1}})", {}, both},
      // Replies.
      {R"({"id":7,"ok":{"b":1,"a":[true,null,"chữ"]}})", {R"(7: ok {"a":[true,null,"chữ"],"b":1})"}, {8}},
      {R"({"id":8})", {"8: ok null"}, {7}},
      {R"({"error":"Lỗi của động cơ.","id":7,"ok":1})", {"7: error Lỗi của động cơ."}, {8}},
      {R"({"error":{"text":"x"},"id":7})", {"7: error Động cơ báo lỗi."}, {8}},
      {R"({"error":null,"id":8,"ok":1})", {"8: error Động cơ báo lỗi."}, {7}},
      {R"({"id":9,"ok":1})", {}, both},
      // Only an unsigned 64-bit integer names a request.
      {R"({"id":"7","ok":1})", {}, both},
      {R"({"id":-7,"ok":1})", {}, both},
      {R"({"id":7.0,"ok":1})", {}, both},
      {R"({"id":7e0,"ok":1})", {}, both},
      {R"({"id":18446744073709551623,"ok":1})", {}, both},
      {R"({"ok":1})", {}, both},
      // Events stay with their request, which goes on waiting.
      {R"({"event":{"stage":"a","percent":5},"id":7})", {R"(channel 70: {"percent":5,"stage":"a"})"}, both},
      {R"({"event":{"stage":"a"},"id":8})", {}, both},
      {R"({"event":{"stage":"a"},"id":9})", {}, both},
      {R"({"event":{"stage":"a"},"id":"7"})", {}, both},
      // Lines that are not objects with members.
      {"", {}, both},
      {"not json", {}, both},
      {R"({"id":7,"ok":1)", {}, both},
      {R"({"id":7,"ok":1} {})", {}, both},
      {"[7]", {}, both},
      {"null", {}, both},
      {"{}", {}, both},
  };
  // Each case gets fresh waiting requests, and every line here returns true: nothing in these
  // cases ends the output.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    WaitingRequests waiting;
    EXPECT_TRUE(route_engine_line(waiting.pending, c.line));
    EXPECT_EQ(waiting.delivered(), c.delivered);
    EXPECT_EQ(waiting.still_waiting(), c.still_waiting);
  }
}

TEST(LineRoutingTest, TheHighestSixtyFourBitIdNamesItsRequest) {
  WaitingRequests waiting;
  // 18446744073709551615 is 2^64 - 1, the largest id a request can have.
  add_waiting_request(waiting.pending, 18446744073709551615u, PendingRequest(waiting.log->answer_to("max"), std::nullopt));
  EXPECT_TRUE(route_engine_line(waiting.pending, R"({"id":18446744073709551615,"ok":"cuối"})"));
  EXPECT_EQ(waiting.delivered(), std::vector<std::string>{R"(max: ok "cuối")"});
}

TEST(LineRoutingTest, AnEventAfterItsRequestsReplyIsDropped) {
  WaitingRequests waiting;
  EXPECT_TRUE(route_engine_line(waiting.pending, R"({"event":{"n":1},"id":7})"));
  EXPECT_TRUE(route_engine_line(waiting.pending, R"({"id":7,"ok":"xong"})"));
  // Request 7 was removed when its reply came, so this event and the second reply below reach
  // nothing.
  EXPECT_TRUE(route_engine_line(waiting.pending, R"({"event":{"n":2},"id":7})"));
  EXPECT_TRUE(route_engine_line(waiting.pending, R"({"id":7,"ok":"lần hai"})"));
  const auto entries = waiting.log->entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, R"({"n":1})");
  EXPECT_EQ(entries[1].text, R"(ok "xong")");
  EXPECT_EQ(waiting.still_waiting(), std::vector<std::uint64_t>{8});
}

TEST(LineRoutingTest, AnEventThatThePageCannotTakeIsIgnored) {
  WaitingRequests waiting;
  class ClosedPage : public ChannelSink {
   public:
    // A page that refuses every event. Its failure must neither answer request 5 nor stop it
    // waiting for its reply.
    Status send_to_channel(std::uint32_t, std::string) override { return fail("Giao diện đã đóng."); }
  };
  auto closed = std::make_shared<ClosedPage>();
  add_waiting_request(waiting.pending, 5, PendingRequest(waiting.log->answer_to("5"), Channel(50, closed)));
  EXPECT_TRUE(route_engine_line(waiting.pending, R"({"event":{"n":1},"id":5})"));
  EXPECT_TRUE(route_engine_line(waiting.pending, R"({"id":5,"ok":1})"));
  EXPECT_EQ(waiting.delivered(), std::vector<std::string>{"5: ok 1"});
}

TEST(LineRoutingTest, ALineThatIsNotUtf8EndsTheOutputAndReachesNoRequest) {
  WaitingRequests waiting;
  // 0xff never appears in UTF-8. Below, 0xc3 starts a two-byte sequence whose second byte is
  // missing. Both return false and leave 7 and 8 waiting.
  EXPECT_FALSE(route_engine_line(waiting.pending, "{\"id\":7,\"ok\":\"\xff\"}"));
  EXPECT_FALSE(route_engine_line(waiting.pending, "{\"id\":7,\"ok\":\"\xc3\"}"));
  EXPECT_TRUE(waiting.delivered().empty());
  EXPECT_EQ(waiting.still_waiting(), (std::vector<std::uint64_t>{7, 8}));
}

TEST(LineRoutingTest, FailingAllAnswersEachWaitingRequestOnceAndEmptiesTheMap) {
  WaitingRequests waiting;
  // The first call empties the map, so the second call finds no one to answer.
  fail_pending_requests(waiting.pending, "Ứng dụng đang tắt.");
  fail_pending_requests(waiting.pending, "lần hai");
  EXPECT_EQ(waiting.delivered(), (std::vector<std::string>{"7: error Ứng dụng đang tắt.", "8: error Ứng dụng đang tắt."}));
  EXPECT_TRUE(waiting.still_waiting().empty());
}

TEST(PendingRequestTest, ARequestDroppedWithoutAnAnswerFailsOnce) {
  auto log = std::make_shared<RequestLog>();
  {
    PendingRequests pending;
    add_waiting_request(pending, 1, PendingRequest(log->answer_to("1"), std::nullopt));
    add_waiting_request(pending, 2, PendingRequest(log->answer_to("2"), std::nullopt));
    // Takes 2 out of the map, so only 1 is still waiting when pending is destroyed at the closing
    // brace.
    auto taken = take_pending_request(pending, 2);
    ASSERT_TRUE(taken);
    taken->answer(JsonValue(true));
  }
  // Request 1 was never answered, so dropping it gave this fixed failure, and only once.
  EXPECT_EQ(log->answer("1"), "error Động cơ không trả kết quả.");
  EXPECT_EQ(log->answer("2"), "ok true");
  EXPECT_EQ(log->answer_count("1"), 1u);
  EXPECT_EQ(log->answer_count("2"), 1u);
}

}  // namespace
}  // namespace clipmora::testing
