/*
 * Drives PageCalls, which reads each message the page script posts and tracks the document
 * currently shown. It runs the command handler for calls from that document and routes answers and
 * channel messages back through a shared PageMessenger. A document announces itself with a
 * {"document": page} message; calls carrying any other page token are refused with an error that
 * names the token. The tests see what reached the page by draining the messenger and parsing each
 * delivery script. They also check that answered calls let go of their channel sinks, and that
 * calls from a replaced document reach nobody.
 */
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
  // Built by plain concatenation, so page and command must need no escaping and args_json must
  // already be valid JSON text.
  return R"({"id":)" + std::to_string(id) + R"(,"page":")" + page + R"(","cmd":")" + command + R"(","args":)" +
         args_json + "}";
}

// The message with which the page script announces its document.
std::string document_start(const std::string& page) { return R"({"document":")" + page + R"("})"; }

void start_document(PageCalls& calls, const std::string& page) {
  // A start message must be accepted without running any command; the handler fails the test if it
  // is ever called.
  ASSERT_TRUE(calls.receive(document_start(page), [](Invocation&) { ADD_FAILURE() << "a start ran a command"; }).ok());
}

TEST(PageCallsTest, AnsweredCallsKeepNothingOfTheirDocumentsWhateverPageValuesTheMessagesCarry) {
  // The wake callback does nothing, because the test drains the messenger itself after each step.
  auto messenger = std::make_shared<PageMessenger>([] {});
  PageCalls calls(messenger);
  start_document(calls, "long");
  // The invocation is copied out of the handler, so the call can still send and answer after
  // receive returns, as a long-running command would.
  std::optional<Invocation> running;
  // The argument text "__CHANNEL__:3" names the page's channel 3; channel_argument turns it into a
  // sender whose messages are delivered as {page, channel, message}.
  ASSERT_TRUE(calls.receive(call_message(1, "long", "install", R"({"progress":"__CHANNEL__:3"})"),
                            [&](Invocation& invocation) { running = invocation; })
                  .ok());
  // The call still running reaches its own document while it is shown.
  auto progress = channel_argument(*running, "progress");
  ASSERT_TRUE(progress.ok());
  EXPECT_TRUE(progress->send(JsonValue("half")).ok());
  // The message field holds the value's JSON text, here the quoted string, not the value itself.
  EXPECT_EQ(drain_delivered(*messenger),
            (std::vector<JsonValue>{{{"page", "long"}, {"channel", 3}, {"message", "\"half\""}}}));

  // Documents one after another, each with a page value of its own.
  constexpr int kPages = 1000;
  // These are weak pointers: each expires only when nothing else holds that call's channel sinks,
  // which is what the count after the loop relies on.
  std::vector<std::weak_ptr<ChannelSink>> answered;
  for (int n = 0; n < kPages; ++n) {
    const std::string page = "page-" + std::to_string(n);
    start_document(calls, page);
    // Every call reuses channel 1, so only the page token separates one document's deliveries from
    // those of the document before it.
    const auto received = calls.receive(
        call_message(n + 2, page, "count", R"({"events":"__CHANNEL__:1"})"), [&](Invocation& invocation) {
          auto events = channel_argument(invocation, "events");
          ASSERT_TRUE(events.ok()) << events.error();
          EXPECT_TRUE(events->send(JsonValue(n)).ok());
          invocation.answer(JsonValue(n));
          answered.push_back(invocation.channels);
        });
    ASSERT_TRUE(received.ok()) << received.error();
    // Each message went to the document that made its call.
    const std::vector<JsonValue> expected = {{{"page", page}, {"channel", 1}, {"message", std::to_string(n)}},
                                             {{"page", page}, {"id", n + 2}, {"ok", std::to_string(n)}}};
    // The channel message comes before the answer because the handler sends before it answers; the
    // answer's ok field is the JSON text of n.
    const auto messages = drain_delivered(*messenger);
    if (messages != expected) {
      ADD_FAILURE() << "call " << n << ": " << ::testing::PrintToString(messages);
      // Stops at the first mismatch, so one fault does not print a thousand failures.
      break;
    }
  }
  // After a thousand answered calls, none of their sinks may still be alive, whatever page values
  // the calls carried.
  const auto kept = std::count_if(answered.begin(), answered.end(), [](const auto& sink) { return !sink.expired(); });
  EXPECT_EQ(kept, 0) << "channel roads of answered calls are still kept";

  // The call still running now belongs to a replaced document: its last
  // message and its answer reach no document.
  EXPECT_TRUE(progress->send(JsonValue("done soon")).ok());
  // Answering after the reload is still allowed, but nothing is delivered, because the call's
  // document is no longer shown.
  running->answer(JsonValue("done"));
  EXPECT_EQ(drain_delivered(*messenger), std::vector<JsonValue>{});
}

TEST(PageCallsTest, OnlyTheDocumentShownIsHeardAndOnlyItGetsTheAnswersAndChannelMessagesOfItsCalls) {
  auto messenger = std::make_shared<PageMessenger>([] {});
  PageCalls calls(messenger);
  struct Case {
    std::string text;
    std::string page;  // the token the message carries
    bool heard;
    bool runs = true;  // false: it cannot be read, and is answered with the reader's text when heard
  };
  // A heard message is accepted, gets exactly one delivery addressed to the page it carried, and
  // runs the handler unless it cannot be read. A message that is not heard is refused, gets no
  // delivery, and its error quotes the page token it carried.
  auto check = [&](const std::string& when, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      bool ran = false;
      const auto received = calls.receive(c.text, [&](Invocation& invocation) {
        ran = true;
        invocation.answer(JsonValue("ok"));
      });
      const auto delivered = drain_delivered(*messenger);
      EXPECT_EQ(ran, c.heard && c.runs) << when << ": " << c.text;
      if (c.heard) {
        EXPECT_TRUE(received.ok()) << when << ": " << c.text << "\n" << received.error();
        ASSERT_EQ(delivered.size(), 1u) << when << ": " << c.text;
        EXPECT_EQ(delivered[0]["page"], c.page) << when << ": " << c.text;
        continue;
      }
      EXPECT_TRUE(delivered.empty()) << when << ": " << c.text << " was answered";
      ASSERT_FALSE(received.ok()) << when << ": " << c.text << " left no line";
      EXPECT_NE(received.error().find("\"" + c.page + "\""), std::string::npos) << received.error();
    }
  };
  // With no document started, no page token is heard, not even an empty one.
  check("before any document started", {
      {call_message(1, "", "echo", "null"), "", false},
      {call_message(1, "first", "echo", "null"), "first", false},
  });

  start_document(calls, "first");
  std::optional<Invocation> running;
  ASSERT_TRUE(calls.receive(call_message(1, "first", "hold", R"({"events":"__CHANNEL__:1"})"),
                            [&](Invocation& invocation) { running = invocation; })
                  .ok());
  auto events = channel_argument(*running, "events");
  ASSERT_TRUE(events.ok());
  // Calls from the shown document are heard while another of its calls is still held open; an
  // empty or foreign token is refused.
  check("while the first document is shown", {
      {call_message(2, "first", "echo", "null"), "first", true},
      {call_message(2, "", "echo", "null"), "", false},
      {call_message(2, "other", "echo", "null"), "other", false},
  });
  // A message queued for the first document just before the reload.
  EXPECT_TRUE(events->send(JsonValue("before the reload")).ok());

  // The reload: its numbers start again at 1.
  start_document(calls, "second");
  // Arguments 127 arrays deep push the message past the reader's depth limit. If the id and page
  // can still be read and name the shown document, that document gets an error answer instead of a
  // run.
  const std::string too_deep = std::string(127, '[') + std::string(127, ']');
  check("after the reload", {
      {call_message(1, "second", "echo", "null"), "second", true},
      {call_message(1, "", "echo", "null"), "", false},
      {call_message(1, "first", "echo", "null"), "first", false},
      {R"({"id":1,"page":"second","cmd":"echo","args":)" + too_deep + "}", "second", true, false},
      {R"({"id":1,"page":"","cmd":"echo","args":)" + too_deep + "}", "", false, false},
      {R"({"id":1,"page":"first","cmd":"echo","args":)" + too_deep + "}", "first", false, false},
  });
  // Neither an empty start nor a call that names a document moves the page.
  EXPECT_FALSE(calls.receive(document_start(""), [](Invocation&) {}).ok());
  // A message with both a document field and call fields is refused and starts no document; the
  // next check still hears second.
  EXPECT_FALSE(calls.receive(R"({"document":"first","id":1,"page":"first","cmd":"echo"})", [](Invocation&) {}).ok());
  check("after messages that are no start", {{call_message(2, "second", "echo", "null"), "second", true}});

  // The first document's call, still running, reaches nobody.
  EXPECT_TRUE(events->send(JsonValue("after the reload")).ok());
  running->answer(JsonValue("done"));
  // Nothing reaches the replaced document: not the message sent after the reload, nor the answer.
  // The message queued before the reload was also dropped, or the first check after the reload
  // would have seen two deliveries.
  EXPECT_EQ(drain_delivered(*messenger), std::vector<JsonValue>{});
}

TEST(PageCallsTest, AMessageThatCannotBeReadIsAnsweredWithTheReadersTextWhenItsIdAndDocumentComeFirst) {
  // Arguments that nest the message 128 levels deep.
  const std::string too_deep = std::string(127, '[') + std::string(127, ']');
  struct Case {
    std::string text;
    std::string cause;  // of the answer; empty: nobody can be answered
  };
  // A cause is the reader's own wording. An error answer is possible only when id and page are
  // read before the fault; it then carries the sentence, the cause and the position. An empty
  // cause covers every other case: the id or page comes after the fault, is missing, has the wrong
  // type, or the text is not an object. Nothing can then be addressed, so receive fails.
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
    // Each case gets a fresh messenger, so its deliveries are counted alone.
    auto messenger = std::make_shared<PageMessenger>([] {});
    PageCalls calls(messenger);
    start_document(calls, "p");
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
    // Only the start of the error is compared, because the column depends on where the reader
    // stopped.
    EXPECT_TRUE(error.starts_with(sentence + c.cause + " at line 1 column ")) << c.text << "\n" << error;
  }
}

}  // namespace
}  // namespace clipmora
