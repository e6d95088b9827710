// The chat client against a fake provider on 127.0.0.1: each wire family's
// request exactly, reply reading, the failures and their messages, the
// single resend of text files, and the key kept out of messages and traces.

#include "ai/chat_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ai/chat_wire.h"
#include "json/json_record.h"
#include "storage/secret_redaction.h"
#include "support/ai_fixtures.h"
#include "support/fake_ai_provider.h"
#include "support/project_fixtures.h"
#include "testing/raw_reply_server.h"
#include "testing/waiting.h"

namespace clipmora::testing {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

// A distinctive key, so that any copy of it in a request, message or trace can be found by
// substring.
constexpr const char* kKey = "sk-test-KhoaBiMat-0123456789";

// Points all six provider origins at one address, so every provider is served by the same fake or
// unreachable host.
AiProviderOrigins all_at(const std::string& origin) {
  return AiProviderOrigins{origin, origin, origin, origin, origin, origin};
}

// A text_file part named transcript.json with content "{}", used to trigger the file-to-text
// resend.
const JsonValue kTranscriptFile = JsonValue::parse(
    R"({"type":"text_file","text_file":{"name":"transcript.json","mimeType":"application/json","content":"{}"}})");

// The fake provider answers queued replies on loopback; the trace is opened once with attempt 1
// and key number 1, so every call in a test writes its record under that same attempt.
class ChatClientTest : public ::testing::Test {
 protected:
  ChatClientTest() {
    auto trace = open_ai_trace(folders_.directories(), "ai-provider-run-test", "test", std::nullopt,
                               {{"menu", "trí tuệ nhân tạo"}});
    EXPECT_TRUE(trace) << trace.error();
    if (trace) trace_ = trace_attempt_context(*trace, 1, 1);
  }

  // The key id and the trailing 0 are fixed; only provider and model vary, and the secret is
  // always kKey.
  static KeyModelPair pair(ProviderId provider, std::string model) {
    return KeyModelPair{provider, "key-id", kKey, std::move(model), 0};
  }
  // Passing &trace_ makes each call write trace files under the folders of this test.
  Result<std::string> call(const KeyModelPair& pair, const ContentParts& parts, bool json_mode = false) {
    return call_ai_model(ChatRequest{client_, pair, parts, &trace_, json_mode});
  }
  // The trace files of a provider, oldest first, as JSON.
  std::vector<JsonValue> traces(const std::string& provider) {
    std::vector<JsonValue> records;
    const auto folder = folders_.data() / "logs" / "external-traces" / provider;
    // Only .json entries count, so attachment folders beside the records are skipped.
    for (const auto& name : folder_entries(folder)) {
      if (name.ends_with(".json")) records.push_back(JsonValue::parse(file_text(folder / name)));
    }
    // Records are ordered by their "timeMs" field, so index 0 is the earliest call.
    std::sort(records.begin(), records.end(),
              [](const JsonValue& a, const JsonValue& b) { return a["timeMs"] < b["timeMs"]; });
    return records;
  }
  std::string all_trace_text(const std::string& provider) {
    return every_file_text(folders_.data() / "logs" / "external-traces" / provider);
  }

  FakeAiProvider provider_;
  AiTestFolders folders_;
  AiProviderOrigins origins_ = all_at(provider_.origin());
  // Limits that a loopback exchange never reaches (the time-out test sets its own).
  AiHttpClient client_{&origins_, kPatience, kPatience, {}};
  AiTraceContext trace_;
  const ContentParts prompt_ = {JsonValue::parse(R"({"type":"text","text":"Xin chào"})")};
};

TEST_F(ChatClientTest, GeminiRequestsAndReplies) {
  provider_.queue_reply({200, gemini_reply("Chào bạn")});
  // json_mode true asks Gemini for a JSON reply through generationConfig.responseMimeType.
  auto reply = call(pair(ProviderId::gemini, "gemini-2.5-flash"), prompt_, true);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, "Chào bạn");
  const auto requests = provider_.requests();
  ASSERT_THAT(requests, SizeIs(1));
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/v1beta/models/gemini-2.5-flash:generateContent");
  // Gemini takes the key in x-goog-api-key and gets no Authorization header.
  EXPECT_EQ(requests[0].header("x-goog-api-key"), kKey);
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  EXPECT_EQ(requests[0].header("authorization"), "");
  // The expected bodies list keys alphabetically at every level, so the comparison checks
  // serialization byte for byte, including temperature 0.2.
  EXPECT_EQ(requests[0].body,
            R"({"contents":[{"parts":[{"text":"Xin chào"}],"role":"user"}],)"
            R"("generationConfig":{"responseMimeType":"application/json","temperature":0.2}})");
}

TEST_F(ChatClientTest, TheGeminiModelIsOneEncodedPathSegment) {
  provider_.queue_reply({200, gemini_reply("ok")});
  // The model string is percent-encoded as one segment: "/", "?", "#", "=" and space are escaped
  // and the non-ASCII letter becomes its UTF-8 bytes, so a model name cannot change the path or
  // add a query.
  ASSERT_TRUE(call(pair(ProviderId::gemini, "../x/y?k=1#z ạ"), prompt_));
  EXPECT_EQ(provider_.requests().at(0).path, "/v1beta/models/..%2Fx%2Fy%3Fk%3D1%23z%20%E1%BA%A1:generateContent");
}

TEST_F(ChatClientTest, ClaudeRequestsAndReplies) {
  // Text blocks are joined with a newline and the tool_use block between them is skipped, giving
  // "a\nb".
  provider_.queue_reply({200, R"({"content":[{"type":"text","text":"a"},{"type":"tool_use"},{"type":"text","text":"b"}]})"});
  auto reply = call(pair(ProviderId::claude, "claude-sonnet-4-5"), prompt_, true);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, "a\nb");
  const auto request = provider_.requests().at(0);
  EXPECT_EQ(request.path, "/v1/messages");
  EXPECT_EQ(request.header("x-api-key"), kKey);
  EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(request.header("content-type"), "application/json");
  // Claude gets max_tokens 8192 and no response-format field even though json_mode is true.
  EXPECT_EQ(request.body,
            R"({"max_tokens":8192,"messages":[{"content":[{"text":"Xin chào","type":"text"}],"role":"user"}],)"
            R"("model":"claude-sonnet-4-5","temperature":0.2})");
}

TEST_F(ChatClientTest, OpenAiCompatibleRequestsAndReplies) {
  // Four providers share the OpenAI wire format; only Qwen's path differs, and each reply is
  // checked as the last request of the loop.
  const std::pair<ProviderId, std::string> paths[] = {{ProviderId::openai, "/v1/chat/completions"},
                                                      {ProviderId::deepseek, "/v1/chat/completions"},
                                                      {ProviderId::grok, "/v1/chat/completions"},
                                                      {ProviderId::qwen, "/compatible-mode/v1/chat/completions"}};
  for (const auto& [provider, path] : paths) {
    provider_.queue_reply({200, openai_reply("  kết quả \n")});
    auto reply = call(pair(provider, "m-1"), prompt_, true);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, "  kết quả \n") << "the reply text is not trimmed";
    const auto request = provider_.requests().back();
    EXPECT_EQ(request.path, path);
    // These providers carry the key as a Bearer token.
    EXPECT_EQ(request.header("authorization"), std::string("Bearer ") + kKey);
    EXPECT_EQ(request.body,
              R"({"messages":[{"content":[{"text":"Xin chào","type":"text"}],"role":"user"}],"model":"m-1",)"
              R"("response_format":{"type":"json_object"},"temperature":0.2})");
  }
  // With json_mode false the response_format field is left out entirely.
  provider_.queue_reply({200, openai_reply("x")});
  ASSERT_TRUE(call(pair(ProviderId::openai, "m-1"), prompt_, false));
  EXPECT_EQ(provider_.requests().back().body,
            R"({"messages":[{"content":[{"text":"Xin chào","type":"text"}],"role":"user"}],"model":"m-1",)"
            R"("temperature":0.2})");
}

// A case whose result starts with "!" must fail with a message starting with the rest. Gemini
// reads only the first candidate and fails when its text parts are missing or only whitespace; an
// empty OpenAI-style content is accepted, only the first choice is read, and null content, missing
// choices or trailing characters fail as contract errors.
TEST(ChatReplies, AreReadByTheirFamilysRules) {
  const struct {
    ProviderId provider;
    std::string body;
    std::string result;  // the text, or "!" followed by the start of the message
  } cases[] = {
      {ProviderId::gemini, R"({"candidates":[{"content":{"parts":[{"text":"a"},{"inlineData":{}},{"text":"b"}]}}]})",
       "a\nb"},
      {ProviderId::gemini, R"({"candidates":[{"content":{"parts":[{"inlineData":{}}]}},{"content":{"parts":[{"text":"x"}]}}]})",
       "!Gemini không trả về dữ liệu dựng."},
      {ProviderId::gemini, R"({"candidates":[]})", "!Gemini không trả về dữ liệu dựng."},
      {ProviderId::gemini, R"({"candidates":[{"content":{"parts":[{"text":" \n"}]}}]})",
       "!Gemini không trả về dữ liệu dựng."},
      {ProviderId::gemini, "<html>", "!Phản hồi Gemini không đúng hợp đồng: "},
      {ProviderId::claude, R"({"content":"a"})", "!Claude không trả về dữ liệu dựng."},
      {ProviderId::claude, "{", "!Phản hồi Claude không đúng hợp đồng: "},
      {ProviderId::openai, R"({"choices":[{"message":{"content":""}}],"id":"x"})", ""},
      {ProviderId::grok, R"({"choices":[{"message":{"content":"1"}},{"message":{"content":"2"}}]})", "1"},
      {ProviderId::deepseek, R"({"choices":[]})", "!Phản hồi trí tuệ nhân tạo không có dữ liệu dựng."},
      {ProviderId::qwen, R"({"choices":[{"message":{"content":null}}]})",
       "!Phản hồi trí tuệ nhân tạo không đúng hợp đồng: invalid type: null"},
      {ProviderId::openai, R"({"error":"x"})",
       "!Phản hồi trí tuệ nhân tạo không đúng hợp đồng: missing field `choices`"},
      {ProviderId::openai, R"({"choices":[]} x)", "!Phản hồi trí tuệ nhân tạo không đúng hợp đồng: trailing characters"},
  };
  for (const auto& c : cases) {
    auto text = extract_reply_text(c.provider, c.body);
    if (c.result.starts_with("!")) {
      ASSERT_FALSE(text) << c.body;
      EXPECT_THAT(text.error(), StartsWith(c.result.substr(1))) << c.body;
    } else {
      ASSERT_TRUE(text) << c.body << ": " << text.error();
      EXPECT_EQ(*text, c.result);
    }
  }
}

TEST_F(ChatClientTest, HttpErrorsCarryTheStartOfTheirBody) {
  provider_.queue_reply({503, " \n\t "});
  // A body of only whitespace gives the message without a colon or body.
  EXPECT_EQ(call(pair(ProviderId::gemini, "g"), prompt_).error(), "Cổng trí tuệ nhân tạo trả về lỗi HTTP 503.");

  std::string long_body;
  // "ạbcde" holds a multi-byte letter, so matching 400 repeats shows the 2,000 limit counts
  // characters, not bytes.
  for (int i = 0; i < 1000; ++i) long_body += "ạbcde";  // 5,000 characters
  provider_.queue_reply({429, "  " + long_body});
  std::string first_2000;
  for (int i = 0; i < 400; ++i) first_2000 += "ạbcde";
  // The two leading spaces are dropped before the cut.
  EXPECT_EQ(call(pair(ProviderId::claude, "c"), prompt_).error(),
            "Cổng trí tuệ nhân tạo trả về lỗi HTTP 429: " + first_2000);

  // A 302 with a Location header is returned as an error, and the provider sees only one request
  // for it.
  provider_.queue_reply({302, "moved", "text/plain", {}, 0, {{"Location", provider_.origin() + "/elsewhere"}}});
  EXPECT_EQ(call(pair(ProviderId::openai, "o"), prompt_).error(), "Cổng trí tuệ nhân tạo trả về lỗi HTTP 302: moved");
  EXPECT_THAT(provider_.requests(), SizeIs(3)) << "a redirect is not followed";

  const auto records = traces("claude");
  ASSERT_THAT(records, SizeIs(1));
  EXPECT_EQ(records[0]["state"], "error");
  EXPECT_EQ(records[0]["error"]["statusCode"], 429);
  // The trace keeps the whole body, leading spaces included, while the message keeps only its
  // start.
  EXPECT_EQ(records[0]["error"]["providerBody"], "  " + long_body);
}

TEST_F(ChatClientTest, AReplyBodyIsTakenUpToTwoMebibytes) {
  const std::string reply = openai_reply("ok");
  // Trailing spaces pad the JSON reply to exactly 2 MiB, which is still accepted; one more byte is
  // refused.
  const std::string exact = reply + std::string(2 * 1024 * 1024 - reply.size(), ' ');
  provider_.queue_reply({200, exact});
  auto accepted = call(pair(ProviderId::openai, "o"), prompt_);
  ASSERT_TRUE(accepted) << accepted.error();
  EXPECT_EQ(*accepted, "ok");

  provider_.queue_reply({200, exact + " "});
  EXPECT_EQ(call(pair(ProviderId::openai, "o"), prompt_).error(), "Phản hồi trí tuệ nhân tạo vượt giới hạn 2 MiB.");
  const auto records = traces("openai");
  ASSERT_THAT(records, SizeIs(2));
  EXPECT_EQ(records[1]["error"]["statusCode"], 200);
  // The oversized body is not kept in the trace, only the status 200.
  EXPECT_TRUE(records[1]["error"]["providerBody"].is_null());
}

TEST_F(ChatClientTest, TransportFailuresSayWhetherAReplyHadBegun) {
  // The reply breaks off after 10 bytes, which counts as a read failure rather than a failed call.
  ScriptedReply broken{200, openai_reply("never whole")};
  broken.ending = ScriptedReply::Ending::break_off;
  broken.bytes_before_ending = 10;
  provider_.queue_reply(broken);
  EXPECT_THAT(call(pair(ProviderId::openai, "o"), prompt_).error(),
              StartsWith("Không đọc được phản hồi trí tuệ nhân tạo: "));

  ScriptedReply hanging{200, gemini_reply("late")};
  hanging.ending = ScriptedReply::Ending::hang;
  hanging.bytes_before_ending = 5;
  provider_.queue_reply(hanging);
  // The total time-out is cut to 300 ms so the hanging reply ends the call quickly; the trace
  // still records status 200.
  client_.total_timeout = std::chrono::milliseconds(300);
  EXPECT_THAT(call(pair(ProviderId::gemini, "g"), prompt_).error(),
              StartsWith("Không đọc được phản hồi trí tuệ nhân tạo: "));
  const auto records = traces("gemini");
  ASSERT_THAT(records, SizeIs(1));
  EXPECT_EQ(records[0]["error"]["statusCode"], 200);

  // The call to loopback port 1 fails before any status arrives: the message differs, the trace
  // status is null, and the metadata has no statusCode.
  const AiProviderOrigins nowhere = all_at("http://127.0.0.1:1");
  client_.origins = &nowhere;
  auto refused = call(pair(ProviderId::claude, "c"), prompt_);
  EXPECT_THAT(refused.error(), StartsWith("Không gọi được mô hình trí tuệ nhân tạo: "));
  const auto claude = traces("claude");
  ASSERT_THAT(claude, SizeIs(1));
  EXPECT_TRUE(claude[0]["error"]["statusCode"].is_null());
  EXPECT_FALSE(claude[0]["metadata"].contains("statusCode"));
}

TEST_F(ChatClientTest, OnlyLoopbackHostsMaySpeakPlainHttp) {
  // Plain HTTP to a private address or public name, or any non-HTTP scheme, is refused as needing
  // HTTPS; a missing scheme, empty host, out-of-range port or a path in the origin is an invalid
  // address.
  const struct {
    std::string origin;
    std::string message;
  } cases[] = {
      {"http://10.1.2.3:8080", "Cổng trí tuệ nhân tạo từ xa bắt buộc dùng HTTPS."},
      {"http://api.openai.com", "Cổng trí tuệ nhân tạo từ xa bắt buộc dùng HTTPS."},
      {"ftp://127.0.0.1", "Cổng trí tuệ nhân tạo từ xa bắt buộc dùng HTTPS."},
      {"api.openai.com", "Địa chỉ cổng trí tuệ nhân tạo không hợp lệ: "},
      {"https://", "Địa chỉ cổng trí tuệ nhân tạo không hợp lệ: "},
      {"https://host:99999", "Địa chỉ cổng trí tuệ nhân tạo không hợp lệ: "},
      {"https://host/path", "Địa chỉ cổng trí tuệ nhân tạo không hợp lệ: "},
  };
  for (const auto& c : cases) {
    auto url = chat_endpoint(c.origin, ProviderId::openai, "m");
    ASSERT_FALSE(url) << c.origin;
    EXPECT_THAT(url.error(), StartsWith(c.message)) << c.origin;
  }
  // Loopback names pass in any letter case, IPv6 loopback in brackets works too, and the
  // provider's path is appended to the origin.
  EXPECT_EQ(*chat_endpoint("http://LOCALHOST:9", ProviderId::claude, "m"), "http://LOCALHOST:9/v1/messages");
  EXPECT_EQ(*chat_endpoint("http://[::1]:9", ProviderId::qwen, "m"),
            "http://[::1]:9/compatible-mode/v1/chat/completions");
  EXPECT_EQ(*chat_endpoint("https://api.x.ai", ProviderId::grok, "m"), "https://api.x.ai/v1/chat/completions");

  const AiProviderOrigins remote = all_at("http://192.0.2.1");
  client_.origins = &remote;
  // The same rule stops a call before its trace folder is even created.
  EXPECT_EQ(call(pair(ProviderId::grok, "m"), prompt_).error(), "Cổng trí tuệ nhân tạo từ xa bắt buộc dùng HTTPS.");
  EXPECT_FALSE(std::filesystem::exists(folders_.data() / "logs" / "external-traces" / "grok"));
}

TEST_F(ChatClientTest, AudioIsRefusedBeforeAnythingIsTracedOrSent) {
  const ContentParts audio = {JsonValue::parse(R"({"type":"input_audio","input_audio":{"data":"UklGRg=="}})")};
  // These four providers refuse an input_audio part with a message naming the provider, and
  // nothing is traced or sent.
  for (ProviderId provider : {ProviderId::claude, ProviderId::deepseek, ProviderId::grok, ProviderId::qwen}) {
    auto refused = call(pair(provider, "m"), audio);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              std::string(provider_id_name(provider)) + " không hỗ trợ âm thanh đầu vào trong đường gọi hiện tại.");
  }
  EXPECT_TRUE(provider_.requests().empty());
  EXPECT_FALSE(std::filesystem::exists(folders_.data() / "logs" / "external-traces" / "claude"));

  provider_.queue_reply({200, gemini_reply("nghe rồi")});
  provider_.queue_reply({200, openai_reply("nghe rồi")});
  // Gemini and OpenAI accept the same audio part.
  EXPECT_TRUE(call(pair(ProviderId::gemini, "g"), audio));
  EXPECT_TRUE(call(pair(ProviderId::openai, "o"), audio));
}

TEST_F(ChatClientTest, RejectedFilePartsAreResentOnceAsText) {
  // The file part comes first, followed by the text prompt.
  const ContentParts parts = {kTranscriptFile, prompt_[0]};
  provider_.queue_reply({400, R"({"error":"file parts are not supported"})"});
  provider_.queue_reply({200, openai_reply("đã sửa")});
  auto reply = call(pair(ProviderId::deepseek, "deepseek-chat"), parts);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, "đã sửa");
  const auto requests = provider_.requests();
  ASSERT_THAT(requests, SizeIs(2));
  // The first try sends the file's content Base64-encoded in a data URL with its MIME type and
  // filename.
  EXPECT_THAT(requests[0].body, HasSubstr(R"({"file":{"file_data":"data:application/json;base64,e30=",)"
                                          R"("filename":"transcript.json"},"type":"file"})"));
  // After the 400, the one resend turns the file into a text part headed by its name.
  EXPECT_THAT(requests[1].body, HasSubstr(R"({"text":"Tệp transcript.json:\n{}","type":"text"})"));
  const auto records = traces("deepseek");
  ASSERT_THAT(records, SizeIs(2));
  EXPECT_EQ(records[0]["state"], "error");
  EXPECT_EQ(records[1]["state"], "success");
  // Both tries are traced, the failed one as "error", under the same attempt number.
  EXPECT_EQ(records[0]["metadata"]["attempt"], records[1]["metadata"]["attempt"]);

  provider_.queue_reply({415, "no files"});
  provider_.queue_reply({422, "still no"});
  // When the resend fails too, its error leads and the rejected file attempt follows in
  // parentheses; a 415 also triggers the resend.
  EXPECT_EQ(call(pair(ProviderId::qwen, "q"), parts).error(),
            "Cổng trí tuệ nhân tạo trả về lỗi HTTP 422: still no (gửi dạng tệp đính kèm bị từ chối: "
            "Cổng trí tuệ nhân tạo trả về lỗi HTTP 415: no files)");
}

// Among the cases shown, a resend needs both a file part and a refusal status such as 400 or 415
// from DeepSeek or Qwen; 401, 500, a request without files, and Gemini or Claude refusals each end
// after one request.
TEST_F(ChatClientTest, OtherFailuresAreNotResent) {
  const ContentParts with_file = {kTranscriptFile, prompt_[0]};
  const struct {
    ProviderId provider;
    int status;
    bool file;
  } cases[] = {
      {ProviderId::deepseek, 401, true}, {ProviderId::openai, 500, true}, {ProviderId::grok, 400, false},
      {ProviderId::gemini, 400, true},   {ProviderId::claude, 422, true},
  };
  for (const auto& c : cases) {
    const auto before = provider_.requests().size();
    provider_.queue_reply({c.status, "refused"});
    EXPECT_FALSE(call(pair(c.provider, "m"), c.file ? with_file : prompt_));
    EXPECT_EQ(provider_.requests().size(), before + 1) << provider_id_name(c.provider) << " " << c.status;
  }
}

TEST_F(ChatClientTest, TheKeyNeverAppearsInAMessageOrATrace) {
  provider_.queue_reply({401, std::string(R"({"error":"Incorrect API key provided: )") + kKey + "\"}"});
  auto refused = call(pair(ProviderId::openai, "o"), prompt_);
  ASSERT_FALSE(refused);
  // The key quoted in a refusal body is replaced by "[đã ẩn khóa]" in the message.
  EXPECT_THAT(refused.error(), AllOf(HasSubstr("[đã ẩn khóa]"), Not(HasSubstr(kKey))));
  // A key cut by the 2,000-character limit of the message leaves no part of it.
  provider_.queue_reply({403, std::string(1990, '.') + kKey});
  // The cut falls ten characters into the key, so "sk-test-Kh" is exactly what a cut made before
  // hiding would leave.
  EXPECT_THAT(call(pair(ProviderId::openai, "o"), prompt_).error(), Not(HasSubstr("sk-test-Kh")));
  provider_.queue_reply({200, openai_reply(std::string("echo ") + kKey)});
  auto echoed = call(pair(ProviderId::openai, "o"), prompt_);
  ASSERT_TRUE(echoed);
  // Even a successful reply that echoes the key is stored with it hidden.
  EXPECT_THAT(all_trace_text("openai"), AllOf(Not(HasSubstr(kKey)), HasSubstr("[đã ẩn khóa]")));
}

// A provider may echo a key escaped for JSON and split by an escaped line
// break: its raw body then holds no copy of the key, but every reading of it
// does. The key in use and every stored key stay hidden in the message, the
// trace and the reply text, before and after decoding.
TEST_F(ChatClientTest, AKeyEchoedEscapedAndSplitIsHiddenAfterDecodingToo) {
  const std::string stored = "QvZ8-KhoaDaLuu-77f1c2d9e0ab";
  // remember_secret registers a key that is not in use, so hiding covers stored keys as well as
  // the one sent.
  remember_secret(stored);
  const std::string echoed = escaped_and_split(kKey);
  const struct {
    ProviderId provider;
    ScriptedReply reply;
    std::string result;  // the reply text, or "!" and the start of the message
  } cases[] = {
      {ProviderId::openai, {401, R"({"error":{"message":"Incorrect API key provided: )" + echoed + R"("}})"},
       "!Cổng trí tuệ nhân tạo trả về lỗi HTTP 401: "},
      {ProviderId::deepseek, {200, R"({"choices":")" + echoed + R"("})"},
       "!Phản hồi trí tuệ nhân tạo không đúng hợp đồng: invalid type: string \"[đã ẩn khóa]\", expected a sequence"},
      {ProviderId::gemini, {200, R"({"candidates":[{"content":{"parts":[{"text":"Khóa: )" + echoed + R"("}]}}]})"},
       "Khóa: [đã ẩn khóa]"},
      {ProviderId::claude,
       {200, R"({"content":[{"type":"text","text":"Khóa )" + escaped_and_split(stored) + R"( và )" + echoed + R"("}]})"},
       "Khóa [đã ẩn khóa] và [đã ẩn khóa]"},
  };
  // Each case uses a different provider, so each trace folder later holds one record to check.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.body);
    provider_.queue_reply(c.reply);
    auto answer = call(pair(c.provider, "m"), prompt_);
    if (c.result.starts_with("!")) {
      ASSERT_FALSE(answer);
      EXPECT_THAT(answer.error(), StartsWith(c.result.substr(1)));
      // Neither the escaped form nor its first 30 characters appear in the message.
      EXPECT_THAT(answer.error(), AllOf(HasSubstr("[đã ẩn khóa]"), Not(HasSubstr(echoed.substr(0, 30)))));
    } else {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(*answer, c.result);
    }
  }
  // Trace bodies are stored decoded, with the key hidden after decoding.
  EXPECT_EQ(traces("openai").at(0)["error"]["providerBody"],
            JsonValue({{"error", {{"message", "Incorrect API key provided: [đã ẩn khóa]"}}}}));
  EXPECT_EQ(traces("deepseek").at(0)["error"]["providerBody"], JsonValue({{"choices", "[đã ẩn khóa]"}}));
  EXPECT_EQ(traces("claude").at(0)["response"]["text"], "Khóa [đã ẩn khóa] và [đã ẩn khóa]");
  EXPECT_EQ(traces("gemini").at(0)["response"]["text"], "Khóa: [đã ẩn khóa]");
  // The halves of both keys, and the escape of their first letters.
  for (const std::string provider : {"openai", "deepseek", "gemini", "claude"}) {
    EXPECT_THAT(all_trace_text(provider),
                AllOf(Not(HasSubstr("sk-test-Khoa")), Not(HasSubstr("Mat-0123456789")), Not(HasSubstr("QvZ8-Khoa")),
                      Not(HasSubstr("77f1c2d9e0ab")), Not(HasSubstr("u0073")), Not(HasSubstr("u0051"))))
        << provider;
  }
}

// A reply that breaks off before its body begins (inside its headers, or
// right after them) is a failure to read it, with its status.
TEST_F(ChatClientTest, AReplyCutOffBeforeItsBodyIsAReadFailure) {
  // All three replies carry a 200 status line, so the status is known before the break: inside the
  // headers, right after the status line, or after headers promising 10 body bytes that never
  // come.
  const struct {
    ProviderId provider;
    std::string reply;
  } cases[] = {
      {ProviderId::openai, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Le"},
      {ProviderId::gemini, "HTTP/1.1 200 OK\r\n"},
      {ProviderId::claude, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // A new server per case serves these raw bytes; the client's origins point at it for that
    // call.
    RawReplyServer server(c.reply);
    const AiProviderOrigins cut = all_at(server.origin());
    client_.origins = &cut;
    auto answer = call(pair(c.provider, "m"), prompt_);
    ASSERT_FALSE(answer);
    EXPECT_THAT(answer.error(), StartsWith("Không đọc được phản hồi trí tuệ nhân tạo: "));
    const auto records = traces(std::string(provider_id_name(c.provider)));
    ASSERT_THAT(records, SizeIs(1));
    EXPECT_EQ(records[0]["error"]["statusCode"], 200);
    EXPECT_EQ(records[0]["metadata"]["statusCode"], 200);
    EXPECT_TRUE(records[0]["error"]["providerBody"].is_null());
  }
}

TEST_F(ChatClientTest, ATraceThatCannotBeCompletedFailsAGoodExchange) {
  const auto folder = folders_.data() / "logs" / "external-traces" / "grok";
  // The responder deletes the grok trace folder while answering, so the reply arrives but the
  // trace cannot be completed and the good reply becomes an error.
  provider_.set_responder([&](const RecordedRequest&) {
    std::filesystem::remove_all(folder);
    return ScriptedReply{200, openai_reply("fine")};
  });
  auto reply = call(pair(ProviderId::grok, "g"), prompt_);
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error(), StartsWith("Không ghi được dấu vết " + folder.string()));

  std::filesystem::create_directories(folder.parent_path());
  provider_.set_responder({});
  std::filesystem::remove_all(folder);
  // A file now sits where the provider folder must be created, so the call fails before sending.
  std::ofstream(folder) << "not a folder";
  EXPECT_THAT(call(pair(ProviderId::grok, "g"), prompt_).error(),
              StartsWith("Không tạo được thư mục dấu vết nhà cung cấp: "));
  // Still one request in all: the second call never reached the provider.
  EXPECT_THAT(provider_.requests(), SizeIs(1)) << "nothing is sent without its trace";
}

}  // namespace
}  // namespace clipmora::testing
