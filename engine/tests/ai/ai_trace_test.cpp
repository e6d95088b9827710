// Trace files of model calls: where they lie, what they hold in each state,
// and which payloads move to side files.

#include "ai/ai_trace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/base64.h"
#include "core/sha256.h"
#include "json/json_record.h"
#include "support/ai_fixtures.h"
#include "support/project_fixtures.h"

namespace clipmora::testing {
namespace {

using ::testing::MatchesRegex;
using ::testing::SizeIs;

// Each test gets fresh folders; open() starts a trace for operation "ai-provider-connection-test"
// with target "grok" and one "menu" metadata entry, and on failure records the error and returns
// an empty context so the test fails at its own checks.
class AiTraceTest : public ::testing::Test {
 protected:
  AiTraceContext open(std::optional<std::string> project = std::nullopt) {
    auto context = open_ai_trace(folders_.directories(), "ai-provider-connection-test", "grok", std::move(project),
                                 {{"menu", "trí tuệ nhân tạo"}});
    EXPECT_TRUE(context) << context.error();
    return context ? *context : AiTraceContext{};
  }
  static JsonValue read_record(const std::filesystem::path& file) { return JsonValue::parse(file_text(file)); }

  AiTestFolders folders_;
};

TEST(TraceFileSlug, KeepsLettersDigitsAndUnderscoresOfAnyScript) {
  // Runs of other characters become one "-" and are trimmed at the ends, so "---" leaves an empty
  // slug; an invalid byte counts as a separator; in the last case only the first of the three é
  // after 79 a's survives the length cap.
  const std::pair<std::string, std::string> cases[] = {
      {"ai-provider-run-test", "ai-provider-run-test"},
      {" Bản nháp #2 ", "Bản-nháp-2"},
      {"a__b--c", "a__b-c"},
      {"---", ""},
      {"x\xFFy", "x-y"},
      {std::string(79, 'a') + "ééé", std::string(79, 'a') + "é"},
  };
  for (const auto& [text, slug] : cases) EXPECT_EQ(trace_file_slug(text), slug) << text;
}

TEST_F(AiTraceTest, ATraceWithoutProjectLiesUnderTheStorageRootsExternalTraces) {
  // Attempt 2 and key number 1 reach the metadata as "attempt" and "keyNumber", and the attempt
  // number also names the file as "lan-2".
  AiTraceContext context = trace_attempt_context(open(), 2, 1);
  const JsonValue body = {{"model", "grok-4"}, {"messages", JsonValue::array()}};
  auto pending = trace_request(context, ProviderId::grok, "grok-4", "http://127.0.0.1/v1/chat/completions", body, 31);
  ASSERT_TRUE(pending) << pending.error();
  // Without a project the file goes under logs/external-traces/<provider> in the data folder.
  const auto folder = folders_.data() / "logs" / "external-traces" / "grok";
  EXPECT_EQ(pending->file.parent_path(), folder);
  // The name joins a number, the operation slug, "lan-" with the attempt, and a 36-character
  // hex-and-dash id.
  EXPECT_THAT(pending->file.filename().string(),
              MatchesRegex("[0-9]+-ai-provider-connection-test-lan-2-[0-9a-f-]{36}\\.json"));
  // Only the owner may read or write a trace.
  EXPECT_EQ(std::filesystem::status(pending->file).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  JsonValue record = read_record(pending->file);
  EXPECT_EQ(record["state"], "sending");
  EXPECT_EQ(record["provider"], "grok");
  EXPECT_EQ(record["operation"], "ai-provider-connection-test");
  EXPECT_EQ(record["target"], "grok");
  EXPECT_TRUE(record["project"].is_null());
  EXPECT_EQ(record["request"], JsonValue({{"endpoint", "http://127.0.0.1/v1/chat/completions"},
                                          {"body", body},
                                          {"attachments", JsonValue::array()}}));
  EXPECT_EQ(record["metadata"], JsonValue({{"menu", "trí tuệ nhân tạo"},
                                           {"provider", "grok"},
                                           {"model", "grok-4"},
                                           {"attempt", 2},
                                           {"keyNumber", 1},
                                           {"requestBodyBytes", 31},
                                           {"attachmentCount", 0}}));
  // Until the reply is recorded the state is "sending" and there is no "response" key.
  EXPECT_FALSE(record.contains("response"));

  // The reply is written into the same file: a body that parses is stored as JSON, and
  // responseLength 11 is the length of the raw body {"ok":true}.
  ASSERT_TRUE(trace_response_record(*pending, 200, traced_reply(R"({"ok":true})", ""), "xin chào"));
  record = read_record(pending->file);
  EXPECT_EQ(record["state"], "success");
  EXPECT_EQ(record["response"],
            JsonValue({{"statusCode", 200}, {"providerBody", {{"ok", true}}}, {"text", "xin chào"}}));
  EXPECT_EQ(record["metadata"]["statusCode"], 200);
  EXPECT_EQ(record["metadata"]["responseLength"], 11);
  EXPECT_TRUE(record["metadata"]["elapsedMs"].is_number_unsigned());
  EXPECT_THAT(folder_entries(folder), SizeIs(1)) << "the second write replaces the first";
}

TEST_F(AiTraceTest, AFailureRecordKeepsWhatArrived) {
  // Naming project "du-an-1" moves the file under projects/du-an-1/ai/<provider> instead of the
  // external traces.
  const AiTraceContext context = trace_attempt_context(open("du-an-1"), 1, 1);
  auto with_body = trace_request(context, ProviderId::openai, "gpt", "u", JsonValue::object(), 2);
  ASSERT_TRUE(with_body) << with_body.error();
  EXPECT_EQ(with_body->file.parent_path(), folders_.data() / "projects" / "du-an-1" / "ai" / "openai");
  EXPECT_EQ(read_record(with_body->file)["project"], "du-an-1");
  // A body that is not JSON is kept as a string; responseLength 19 counts its characters.
  ASSERT_TRUE(trace_failure_record(*with_body, 503, traced_reply("Service <b>down</b>", ""), "Cổng trả về lỗi"));
  JsonValue record = read_record(with_body->file);
  EXPECT_EQ(record["state"], "error");
  EXPECT_EQ(record["error"], JsonValue({{"message", "Cổng trả về lỗi"},
                                        {"statusCode", 503},
                                        {"providerBody", "Service <b>down</b>"}}));
  EXPECT_EQ(record["metadata"]["responseLength"], 19);

  auto transport = trace_request(context, ProviderId::openai, "gpt", "u", JsonValue::object(), 2);
  ASSERT_TRUE(transport);
  // A transport failure has no status and no body: both become null under "error", and the
  // metadata drops statusCode and responseLength instead of holding nulls.
  ASSERT_TRUE(trace_failure_record(*transport, std::nullopt, std::nullopt, "Không gọi được"));
  record = read_record(transport->file);
  EXPECT_TRUE(record["error"]["statusCode"].is_null());
  EXPECT_TRUE(record["error"]["providerBody"].is_null());
  EXPECT_FALSE(record["metadata"].contains("statusCode"));
  EXPECT_FALSE(record["metadata"].contains("responseLength"));
}

TEST_F(AiTraceTest, Base64PayloadsMoveToSideFilesAndPlainTextStays) {
  // 2,000 raw bytes encode to 2,668 Base64 characters, well above the 1,024 of the audio payload
  // that also moves.
  const std::string image_bytes(2000, '\x89');
  const std::string image = encode_base64(image_bytes);
  const std::string audio = encode_base64(std::string(767, 'a'));  // 1,024 Base64 characters
  ASSERT_EQ(audio.size(), 1024u);
  // 5,000 plain characters under a source of type "text" stay in the body despite their length.
  const std::string document(5000, 'x');
  JsonValue body = JsonValue::parse(R"({"contents":[{"parts":[
      {"inlineData":{"mimeType":"image/png"}},
      {"type":"image_url","image_url":{}},
      {"type":"input_audio","input_audio":{}},
      {"type":"document","source":{"type":"text","media_type":"text/plain"}}]}]})");
  JsonValue& sent_parts = body["contents"][0]["parts"];
  sent_parts[0]["inlineData"]["data"] = image;
  // This data URL carries only four Base64 characters and still moves, its MIME type read from the
  // URL.
  sent_parts[1]["image_url"]["url"] = "data:image/jpeg;base64," + encode_base64("jpg");
  sent_parts[2]["input_audio"]["data"] = audio;
  sent_parts[3]["source"]["data"] = document;

  auto pending = trace_request(trace_attempt_context(open(), 1, 1), ProviderId::gemini, "g", "u", body, 9);
  ASSERT_TRUE(pending) << pending.error();
  const JsonValue record = read_record(pending->file);
  const JsonValue& parts = record["request"]["body"]["contents"][0]["parts"];
  const auto attachments_folder = pending->file.parent_path() / (pending->file.stem().string() + ".attachments");
  // Side files are numbered in body order and named by MIME type; the audio part has no mimeType,
  // so it is stored as application/octet-stream with .bin.
  EXPECT_EQ(folder_entries(attachments_folder),
            (std::vector<std::string>{"attachment-001.png", "attachment-002.jpg", "attachment-003.bin"}));
  EXPECT_EQ(file_text(attachments_folder / "attachment-001.png"), image_bytes);
  EXPECT_EQ(file_text(attachments_folder / "attachment-002.jpg"), "jpg");

  Sha256 hasher;
  hasher.update(image_bytes);
  // The record that replaces a payload: where it went, its type and encoding, decoded size, Base64
  // length, and the SHA-256 of the decoded bytes.
  const JsonValue first = {{"file", (attachments_folder / "attachment-001.png").string()},
                           {"mimeType", "image/png"},
                           {"encoding", "base64"},
                           {"decodedBytes", 2000},
                           {"base64Characters", image.size()},
                           {"sha256", sha256_hex(hasher.finish())}};
  EXPECT_EQ(parts[0]["inlineData"]["data"], JsonValue({{"externalTraceAttachment", first}}));
  // The same record is also listed under request.attachments, one entry per moved payload.
  EXPECT_EQ(record["request"]["attachments"][0], first);
  EXPECT_EQ(record["request"]["attachments"].size(), 3u);
  EXPECT_EQ(parts[1]["image_url"]["url"]["externalTraceAttachment"]["mimeType"], "image/jpeg");
  EXPECT_EQ(parts[2]["input_audio"]["data"]["externalTraceAttachment"]["mimeType"], "application/octet-stream");
  EXPECT_EQ(parts[3]["source"]["data"], document) << "a text document is no Base64 payload";
  EXPECT_EQ(record["metadata"]["attachmentCount"], 3);
}

TEST_F(AiTraceTest, APayloadJustBelowTheThresholdStaysInTheBody) {
  // 1,023 characters is one below the 1,024-character audio payload that moved, so this body is
  // written unchanged.
  const std::string data(1023, 'A');
  const JsonValue body = {{"inlineData", {{"mimeType", "audio/wav"}, {"data", data}}}};
  auto pending = trace_request(trace_attempt_context(open(), 1, 1), ProviderId::gemini, "g", "u", body, 9);
  ASSERT_TRUE(pending) << pending.error();
  EXPECT_EQ(read_record(pending->file)["request"]["body"], body);
}

TEST_F(AiTraceTest, APayloadThatIsNotBase64FailsTheTraceBeforeAnythingIsSent) {
  // 1,024 '*' characters reach that size but are not Base64, so trace_request returns an error
  // instead of a pending trace.
  const JsonValue body = {{"inlineData", {{"mimeType", "audio/wav"}, {"data", std::string(1024, '*')}}}};
  auto pending = trace_request(trace_attempt_context(open(), 1, 1), ProviderId::gemini, "g", "u", body, 9);
  ASSERT_FALSE(pending);
  EXPECT_EQ(pending.error(), "Không giải mã được tệp đính kèm của dấu vết: không phải Base64 chuẩn");
  JsonValue not_object = JsonValue::array();
  AiTraceContext context = trace_attempt_context(open(), 1, 1);
  // Metadata must be a JSON object; an array is refused with its own message.
  context.metadata = not_object;
  EXPECT_EQ(trace_request(context, ProviderId::gemini, "g", "u", JsonValue::object(), 2).error(),
            "Dữ liệu bổ sung của dấu vết trí tuệ nhân tạo phải là đối tượng JSON.");
}

TEST(TraceResponseBodies, AreJsonWhenTheyParseAndTextOtherwise) {
  // Surrounding whitespace does not stop JSON parsing; invalid UTF-8 is kept as text with the bad
  // byte replaced by U+FFFD (EF BF BD).
  EXPECT_EQ(parse_trace_response(R"( {"a":[1]} )"), JsonValue({{"a", {1}}}));
  EXPECT_EQ(parse_trace_response("<html>"), JsonValue("<html>"));
  EXPECT_EQ(parse_trace_response("a\xFF"), JsonValue("a\xEF\xBF\xBD"));
}

}  // namespace
}  // namespace clipmora::testing
