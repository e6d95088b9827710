/*
 * Tests the desktop invocation helpers: parsing channel reference text, the answer object that
 * delivers one result for a command, and typed reading of a command's arguments. FakeApp builds
 * invocations and records what is sent to its page. A channel read from an argument sends to that
 * page until close_page is called. Answers reach the test through a callback that appends each
 * result to a vector.
 */
#include "desktop/invocation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fake_app.h"

namespace clipmora {
namespace {

// The cases bracket the unsigned 32-bit range: 4294967295 is accepted and 4294967296 is refused. A
// sign, a space, trailing text, a lowercase prefix or a bare number are also refused.
TEST(ChannelReferenceTest, OnlyTheChannelTextWithAnUnsigned32BitNumberNamesAChannel) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> id;
  };
  const std::vector<Case> cases = {
      {"__CHANNEL__:0", 0u},
      {"__CHANNEL__:17", 17u},
      {"__CHANNEL__:4294967295", 4294967295u},
      {"__CHANNEL__:4294967296", std::nullopt},
      {"__CHANNEL__:", std::nullopt},
      {"__CHANNEL__:-1", std::nullopt},
      {"__CHANNEL__:+1", std::nullopt},
      {"__CHANNEL__: 1", std::nullopt},
      {"__CHANNEL__:1x", std::nullopt},
      {"__channel__:1", std::nullopt},
      {"17", std::nullopt},
  };
  // Streaming the text names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(parse_channel_reference(c.text), c.id) << c.text;
}

TEST(InvocationAnswerTest, OnlyTheFirstAnswerCountsAndADroppedInvocationIsRejected) {
  std::vector<Result<std::string>> delivered;
  auto record = [&](Result<std::string> outcome) { delivered.push_back(std::move(outcome)); };
  {
    InvocationAnswer answer(record);
    // The object is built with "b" first, yet the text expected at 46 lists "a" first.
    answer(JsonValue{{"b", 1}, {"a", nullptr}});
    answer(fail("muộn"));
    // This third answer and the failure before it come after the first answer, so neither is
    // delivered.
    answer.with_json_text(std::string("2"));
  }
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].value(), R"({"a":null,"b":1})");

  delivered.clear();
  { InvocationAnswer dropped(record); }
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].error(), "Lệnh không trả kết quả.");

  delivered.clear();
  InvocationAnswer ordered(record);
  // JSON text passes through unchanged, so its keys keep their given order.
  ordered.with_json_text(std::string(R"({"shellVersion":"0.2.0","activeSlot":"a"})"));
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].value(), R"({"shellVersion":"0.2.0","activeSlot":"a"})");
}

TEST(InvocationArgumentsTest, MissingAndMistypedArgumentsAreRefusedWithTheCommandAndArgumentNamed) {
  testing::FakeApp app({"/data", "/data", "/bin"});
  // "events" holds a number, so reading it as a channel is refused at 68 as the wrong type.
  auto invocation = app.invocation("engine_call", {{"method", "get_app_info"}, {"params", nullptr}, {"events", 3}});

  EXPECT_EQ(string_argument(invocation, "method").value(), "get_app_info");
  EXPECT_EQ(value_argument(invocation, "params").value(), JsonValue(nullptr));
  EXPECT_EQ(string_argument(invocation, "directory").error(), "Lệnh engine_call thiếu tham số directory.");
  EXPECT_EQ(value_argument(invocation, "missing").error(), "Lệnh engine_call thiếu tham số missing.");
  EXPECT_EQ(channel_argument(invocation, "events").error(), "Tham số events của lệnh engine_call không đúng kiểu.");
  EXPECT_EQ(string_argument(invocation, "params").error(), "Tham số params của lệnh engine_call không đúng kiểu.");

  // Arguments that form an array rather than an object make each name read as missing.
  auto not_an_object = app.invocation("engine_call", JsonValue::array({"get_app_info"}));
  EXPECT_EQ(string_argument(not_an_object, "method").error(), "Lệnh engine_call thiếu tham số method.");
}

TEST(InvocationArgumentsTest, AChannelArgumentSendsToThePageInOrderUntilThePageCloses) {
  testing::FakeApp app({"/data", "/data", "/bin"});
  auto invocation = app.invocation("install_update", {{"progress", "__CHANNEL__:9"}});
  auto channel = channel_argument(invocation, "progress");
  ASSERT_TRUE(channel.ok());
  EXPECT_EQ(channel->id(), 9u);
  EXPECT_TRUE(channel->send({{"stage", "verifying"}}).ok());
  EXPECT_TRUE(channel->send_json_text(R"({"stage":"downloading","downloaded_bytes":1})").ok());
  // After the page closes, sends fail and are not recorded, which leaves two messages at 87.
  app.close_page();
  EXPECT_EQ(channel->send({{"stage", "late"}}).error(), "Giao diện đã đóng.");

  auto messages = app.page_messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].channel, 9u);
  EXPECT_EQ(messages[0].text.value(), R"({"stage":"verifying"})");
  EXPECT_EQ(messages[1].text.value(), R"({"stage":"downloading","downloaded_bytes":1})");
}

}  // namespace
}  // namespace clipmora
