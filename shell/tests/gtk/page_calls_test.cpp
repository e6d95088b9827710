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

TEST(PageCallsTest, AMessageThatCannotBeReadIsAnsweredWithTheReadersTextWhenItsIdAndDocumentComeFirst) {
  // Arguments that nest the message 128 levels deep.
  const std::string too_deep = std::string(127, '[') + std::string(127, ']');
  struct Case {
    std::string text;
    std::string cause;  // of the answer; empty: nobody can be answered
  };
  const std::vector<Case> cases = {
      {R"({"id":7,"page":"p","cmd":"echo","args":)" + too_deep + "}", "recursion limit exceeded"},
      {R"({"page":"p","id":7,"cmd":"echo","args":{"title":"\ud83d"}})", "unexpected end of hex escape"},
      {R"({"id":7,"page":"p","cmd":"echo","args":"\ude00 x"})", "lone leading surrogate in hex escape"},
      {R"({"id":7,"page":"p","cmd":"echo","args":{"\ud83d":1}})", "unexpected end of hex escape"},
      {R"({"id":7,"page":"p"})", "missing field `cmd`"},
      {R"({"id":7,"page":"p","cmd":7})", "invalid type: integer `7`, expected a string"},
      {R"({"id":7,"page":"p","cmd":"echo","args":[1,]})", "trailing comma"},
      {R"({"id":7,"page":"p","cmd":"echo","args":{"a":1})", "EOF while parsing an object"},
      {R"({"cmd":"echo","args":)" + too_deep + R"(,"id":7,"page":"p"})", ""},
      {R"({"id":7,"cmd":"echo","args":"\ud83d"})", ""},
      {R"({"page":"p","cmd":"echo"})", ""},
      {R"({"id":-1,"page":"p","cmd":"echo"})", ""},
      {R"({"id":7,"page":3,"cmd":"echo"})", ""},
      {R"([7,"p","echo"])", ""},
      {"", ""},
  };
  const std::string sentence = "Không đọc được lệnh của trang: ";
  for (const auto& c : cases) {
    auto messenger = std::make_shared<PageMessenger>([] {});
    PageCalls calls(messenger);
    bool ran = false;
    const auto received = calls.receive(c.text, [&](Invocation&) { ran = true; });
    EXPECT_FALSE(ran) << c.text;
    const auto delivered = drain_delivered(*messenger);
    if (c.cause.empty()) {
      EXPECT_FALSE(received.ok()) << c.text;
      EXPECT_TRUE(delivered.empty()) << c.text;
      continue;
    }
    EXPECT_TRUE(received.ok()) << c.text;
    ASSERT_EQ(delivered.size(), 1u) << c.text;
    EXPECT_EQ(delivered[0]["page"], "p") << c.text;
    EXPECT_EQ(delivered[0]["id"], 7) << c.text;
    const std::string error = delivered[0].value("error", "");
    EXPECT_TRUE(error.starts_with(sentence + c.cause + " at line 1 column ")) << c.text << "\n" << error;
  }
}

}  // namespace
}  // namespace clipmora
