/*
 * Checks the formats between shell and page against exact expectations. It covers which posted
 * texts read_page_request accepts as calls, the delivery scripts that carry answers and channel
 * messages back, the hooks the page script must contain, and which URIs count as shell pages.
 */
#include "gtk/page_messages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gtk/page_origin.h"
#include "gtk/support/delivered_messages.h"

namespace clipmora {
namespace {

using testing::delivered;

TEST(PageRequestTest, OnlyAMessageWithANumberAPageTokenAndACommandNameIsACall) {
  struct Case {
    std::string text;
    bool accepted;
    std::optional<JsonValue> args;
  };
  // A call needs a numeric id that is not negative, a string page and a string cmd. Absent args
  // and null args both read as no args, and unknown fields such as extra are ignored.
  const std::vector<Case> cases = {
      {R"({"id":1,"page":"a-b","cmd":"engine_call","args":{"method":"get_app_info"}})", true,
       JsonValue({{"method", "get_app_info"}})},
      {R"({"id":2,"page":"a-b","cmd":"get_runtime_status","args":null})", true, std::nullopt},
      {R"({"id":3,"page":"a-b","cmd":"get_runtime_status"})", true, std::nullopt},
      {R"({"id":4,"page":"a-b","cmd":"echo","args":[1,"x"],"extra":true})", true, JsonValue({1, "x"})},
      {R"({"page":"a-b","cmd":"echo"})", false, std::nullopt},
      {R"({"id":-1,"page":"a-b","cmd":"echo"})", false, std::nullopt},
      {R"({"id":"1","page":"a-b","cmd":"echo"})", false, std::nullopt},
      {R"({"id":1,"cmd":"echo"})", false, std::nullopt},
      {R"({"id":1,"page":"a-b","cmd":7})", false, std::nullopt},
      {R"([1,"a-b"])", false, std::nullopt},
      {R"({"id":1,"page":"a-b","cmd":"echo")", false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto request = read_page_request(c.text);
    ASSERT_EQ(request.ok(), c.accepted) << c.text;
    if (request.ok()) EXPECT_EQ(request->args, c.args) << c.text;
  }
}

TEST(DeliveryScriptTest, AnswersAndChannelMessagesCarryTheirDocumentAndTextThatCannotBreakOutOfTheScript) {
  // Quotes, a newline, a closing script tag and U+2028 could each end or break a string literal if
  // pasted in raw; parsing the script must still give back the exact text.
  const std::string hostile = "\");alert(1);(\"\n</script>\u2028";
  // This answer is already JSON text, and the delivery carries it as a string under ok rather than
  // as a parsed object.
  const std::string ordered = R"({"text":")" + std::string("\\\");alert(1);//") + R"(","a":1})";
  EXPECT_EQ(delivered(answer_script("p-1", 7, ordered)),
            JsonValue({{"page", "p-1"}, {"id", 7}, {"ok", ordered}}));
  EXPECT_EQ(delivered(answer_script("p-1", 8, fail(hostile))),
            JsonValue({{"page", "p-1"}, {"id", 8}, {"error", hostile}}));
  // The text null is also delivered as the string "null", for the page to parse.
  EXPECT_EQ(delivered(answer_script("p-1", 9, std::string("null"))),
            JsonValue({{"page", "p-1"}, {"id", 9}, {"ok", "null"}}));
  // Even text that is not JSON stays a string for the page to parse.
  EXPECT_EQ(delivered(channel_script("p-2", 4294967295u, "});alert(1);({")),
            JsonValue({{"page", "p-2"}, {"channel", 4294967295u}, {"message", "});alert(1);({"}}));
}

TEST(PageScriptTest, DefinesTheCallsAndTheChannelTextThePageUses) {
  const std::string_view script = page_script();
  // Only substrings are searched for: the message handler object, the channel placeholder prefix,
  // the delivery function, and the handler name the shell registers.
  EXPECT_NE(script.find("messageHandlers"), std::string_view::npos);
  EXPECT_NE(script.find("\"__CHANNEL__:\""), std::string_view::npos);
  EXPECT_NE(script.find("__clipmoraDeliver"), std::string_view::npos);
  EXPECT_NE(script.find(std::string("handlers.") + std::string(kPageMessageHandler)), std::string_view::npos);
}

TEST(ShellPageTest, OnlyTheRuntimeOriginAndTheLoadingPageAreShellPages) {
  struct Case {
    std::string uri;
    bool shell_page;
  };
  const std::vector<Case> cases = {
      {"runtime://localhost/index.html", true},
      {"runtime://localhost/", true},
      {"runtime://localhost/assets/app.js?v=3", true},
      {"loading://localhost/index.html", true},
      {"runtime://localhost", false},
      {"runtime://localhost.example/index.html", false},
      {"runtime://localhost:8080/index.html", false},
      {"runtime://user@localhost/index.html", false},
      {"runtime://other/index.html", false},
      {"RUNTIME://localhost/index.html", false},
      {"http://runtime.localhost/index.html", false},
      {"asset://localhost/%2Ftmp%2Fa.png", false},
      {"file:///home/a/video.mp4", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_shell_page(c.uri), c.shell_page) << c.uri;
}

}  // namespace
}  // namespace clipmora
