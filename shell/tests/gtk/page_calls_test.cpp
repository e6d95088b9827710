#include "gtk/page_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gtk/support/delivered_messages.h"

namespace clipmora {
namespace {

using testing::drain_delivered;

// A message of the page script: {id, page, cmd, args}.
std::string call_message(std::uint64_t id, const std::string& page, const std::string& command,
                         const std::string& args_json) {
  return R"({"id":)" + std::to_string(id) + R"(,"page":")" + page + R"(","cmd":")" + command + R"(","args":)" +
         args_json + "}";
}

TEST(PageCallsTest, AnsweredCallsKeepNothingOfTheirDocumentsWhateverPageValuesTheMessagesCarry) {
  auto messenger = std::make_shared<PageMessenger>([] {});
  PageCalls calls(messenger);
  std::optional<Invocation> running;
  ASSERT_TRUE(calls.receive(call_message(1, "long", "install", R"({"progress":"__CHANNEL__:3"})"),
                            [&](Invocation& invocation) { running = invocation; })
                  .ok());

  // A page posting its own messages, each with a page value of its own.
  constexpr int kPages = 1000;
  std::vector<std::weak_ptr<ChannelSink>> answered;
  for (int n = 0; n < kPages; ++n) {
    const auto received = calls.receive(
        call_message(n + 2, "page-" + std::to_string(n), "count", R"({"events":"__CHANNEL__:1"})"),
        [&](Invocation& invocation) {
          auto events = channel_argument(invocation, "events");
          ASSERT_TRUE(events.ok()) << events.error();
          EXPECT_TRUE(events->send(JsonValue(n)).ok());
          invocation.answer(JsonValue(n));
          answered.push_back(invocation.channels);
        });
    ASSERT_TRUE(received.ok()) << received.error();
  }
  const auto kept = std::count_if(answered.begin(), answered.end(), [](const auto& sink) { return !sink.expired(); });
  EXPECT_EQ(kept, 0) << "channel roads of answered calls are still kept";

  // Each message went to the document that made its call.
  const auto messages = drain_delivered(*messenger);
  ASSERT_EQ(messages.size(), 2u * kPages);
  for (int n = 0; n < kPages; ++n) {
    const std::string page = "page-" + std::to_string(n);
    const JsonValue message = {{"page", page}, {"channel", 1}, {"message", std::to_string(n)}};
    const JsonValue answer = {{"page", page}, {"id", n + 2}, {"ok", std::to_string(n)}};
    if (messages[2 * n] != message || messages[2 * n + 1] != answer) {
      ADD_FAILURE() << "call " << n << ": " << messages[2 * n] << " then " << messages[2 * n + 1];
      break;
    }
  }

  // The call still running reaches its own document.
  auto progress = channel_argument(*running, "progress");
  ASSERT_TRUE(progress.ok());
  EXPECT_TRUE(progress->send(JsonValue("half")).ok());
  running->answer(JsonValue("done"));
  EXPECT_EQ(drain_delivered(*messenger),
            (std::vector<JsonValue>{{{"page", "long"}, {"channel", 3}, {"message", "\"half\""}},
                                    {{"page", "long"}, {"id", 1}, {"ok", "\"done\""}}}));
}

}  // namespace
}  // namespace clipmora
