// The connection test, the run test and the key diagnosis of a provider,
// with the pair rotation behind them, against a fake provider on 127.0.0.1.

#include "ai/provider_tests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ai/ai_settings_file.h"
#include "ai/support/correction_fixtures.h"
#include "support/ai_fixtures.h"
#include "support/fake_ai_provider.h"
#include "support/project_fixtures.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

using std::chrono::milliseconds;

// The model a request asked for, and the key it carried.
std::vector<std::string> calls_of(const std::vector<RecordedRequest>& requests) {
  std::vector<std::string> calls;
  // Each request becomes "key·model", so the order of attempts can be compared as a plain list.
  for (const auto& request : requests) calls.push_back(key_of(request) + "·" + model_of(request));
  return calls;
}

class ProviderTestsTest : public ::testing::Test {
 protected:
  ProviderTestsTest() {
    AiProviderOrigins origins;
    // The OpenAI origin points at the fake provider, so every call goes to the local server.
    origins.openai = provider_.origin();
    store_ = folders_.store(std::nullopt, origins);
  }

  void configure(const std::vector<std::string>& keys, const std::string& models, std::uint64_t sweep_delay_ms) {
    configure_openai(*store_, keys, models, sweep_delay_ms);
  }
  // Answers `text` to the pairs named "key·model" in `answers`, 401 to the others.
  void answer(std::map<std::string, std::string> answers) {
    // The map is moved into the responder. Any unnamed pair gets a 401 with a fixed body, and that
    // body shows up verbatim in the error reasons below.
    provider_.set_responder([answers = std::move(answers)](const RecordedRequest& request) {
      const auto found = answers.find(key_of(request) + "·" + model_of(request));
      if (found == answers.end()) return ScriptedReply{401, R"({"error":"invalid key"})"};
      return ScriptedReply{200, openai_reply(found->second)};
    });
  }
  AiCallContext context() {
    // successes_ is the shared SuccessfulPairCache that lets a later call start with the pair that
    // last answered. The pause callback records each delay instead of sleeping, so sweep delays
    // can be asserted without slowing the test.
    return AiCallContext{folders_.directories(), *store_, successes_, {},
                         [this](milliseconds pause) { pauses_.push_back(pause.count()); }};
  }
  std::vector<JsonValue> traces() {
    std::vector<JsonValue> records;
    // Trace records are JSON files under logs/external-traces/openai. Their listing order is not
    // relied on; they are sorted by metadata.attempt.
    const auto folder = folders_.data() / "logs" / "external-traces" / "openai";
    for (const auto& name : folder_entries(folder)) {
      if (name.ends_with(".json")) records.push_back(JsonValue::parse(file_text(folder / name)));
    }
    std::sort(records.begin(), records.end(), [](const JsonValue& a, const JsonValue& b) {
      return a["metadata"]["attempt"] < b["metadata"]["attempt"];
    });
    return records;
  }
  std::uint64_t usage_of(const std::string& key) { return openai_key_usage(*store_, key); }

  FakeAiProvider provider_;
  AiTestFolders folders_;
  std::unique_ptr<AiSettingsStore> store_;
  SuccessfulPairCache successes_;
  std::vector<std::int64_t> pauses_;
};

TEST(FencedJson, LosesOnlyTheFenceAroundIt) {
  // Only a lowercase json tag or a bare fence is removed, and whitespace around it is allowed.
  // Trailing text after the JSON fails, an empty fence fails, and a quoted string counts as valid
  // JSON.
  const std::pair<std::string, bool> cases[] = {
      {"```json\n{\"ok\":true}\n```", true}, {"  ```\n[1]\n```  ", true},   {"{\"ok\":true}```", true},
      {"```JSON\n{\"ok\":true}\n```", false}, {"OK", false},                  {"```json```", false},
      {"\"text\"", true},                     {"{\"ok\":true} more", false},
  };
  for (const auto& [reply, valid] : cases) EXPECT_EQ(parse_fenced_json(reply).ok(), valid) << reply;
}

TEST_F(ProviderTestsTest, TheConnectionTestMovesOnAfterAFailureAndRemembersTheWinner) {
  configure({"k1", "k2"}, "gpt-4.1", 150);
  answer({{"k2·gpt-4.1", "```json\n{\"ok\":true}\n```"}});
  // The provider name is trimmed and matched without regard to case, so " OpenAI " resolves to
  // "openai".
  auto result = test_provider_connection(context(), " OpenAI ");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->provider, "openai");
  EXPECT_EQ(result->model, "gpt-4.1");
  EXPECT_EQ(result->message, "Kết nối và phản hồi JSON hợp lệ.");
  // One pause follows k1's failure, and none follows the success.
  EXPECT_THAT(pauses_, ElementsAre(150));
  EXPECT_THAT(calls_of(provider_.requests()), ElementsAre("k1·gpt-4.1", "k2·gpt-4.1"));
  const auto request = JsonValue::parse(provider_.requests()[0].body);
  // The connection test asks for {"ok":true} and also sets the JSON response format.
  EXPECT_EQ(request["messages"][0]["content"],
            JsonValue::parse(R"([{"type":"text","text":"Chỉ trả về JSON đúng dạng {\"ok\":true}."}])"));
  EXPECT_EQ(request["response_format"], JsonValue({{"type", "json_object"}}));

  const auto records = traces();
  ASSERT_THAT(records, SizeIs(2));
  EXPECT_EQ(records[0]["operation"], "ai-provider-connection-test");
  EXPECT_EQ(records[0]["target"], "openai");
  EXPECT_EQ(records[0]["metadata"]["menu"], "trí tuệ nhân tạo");
  // Key numbers start at 1 and follow the configured key order.
  EXPECT_EQ(records[0]["metadata"]["keyNumber"], 1);
  EXPECT_EQ(records[1]["metadata"]["keyNumber"], 2);
  // Only the key that answered has its usage counter raised.
  EXPECT_EQ(usage_of("k2"), 1u);
  EXPECT_EQ(usage_of("k1"), 0u);

  // The second run goes straight to k2, so only one more request is made.
  ASSERT_TRUE(test_provider_connection(context(), "openai"));
  EXPECT_THAT(calls_of(provider_.requests()), ElementsAre("k1·gpt-4.1", "k2·gpt-4.1", "k2·gpt-4.1"))
      << "the next test starts with the pair that answered";
  EXPECT_EQ(usage_of("k2"), 2u);
}

TEST_F(ProviderTestsTest, TheConnectionTestFailsWithEveryPairsReasonAfterPausingEachTime) {
  // Models are separated by newlines, so one key with two models gives two pairs, tried in order.
  configure({"k1"}, "m1\nm2", 200);
  // m2's answer "OK" is not JSON, so its reason differs from m1's 401.
  answer({{"k1·m2", "OK"}});
  auto result = test_provider_connection(context(), "openai");
  ASSERT_FALSE(result);
  // The error counts the pairs and lists each pair's reason, separated by " | ".
  EXPECT_THAT(result.error(),
              StartsWith("Đã thử 2 cặp khóa–mô hình nhưng chưa có cặp thành công: openai / m1: Cổng trí tuệ nhân tạo "
                         "trả về lỗi HTTP 401: {\"error\":\"invalid key\"} | openai / m2: Phản hồi kiểm tra không phải "
                         "JSON: "));
  EXPECT_THAT(pauses_, ElementsAre(200, 200)) << "the last failure pauses too";
  // No usage is counted when nothing succeeds.
  EXPECT_EQ(usage_of("k1"), 0u);
}

TEST_F(ProviderTestsTest, TheTestsRefuseAProviderTheyCannotCall) {
  // An unknown provider, a provider without keys and a provider without a configuration are each
  // refused before any request is sent.
  EXPECT_EQ(test_provider_connection(context(), "mistral").error(), "Nhà cung cấp trí tuệ nhân tạo không được hỗ trợ.");
  EXPECT_EQ(run_provider_test(context(), "openai", "x", false).error(), "Chưa cấu hình khóa ChatGPT.");
  EXPECT_EQ(diagnose_provider_keys(context(), "qwen", std::nullopt).error(),
            "Không tìm thấy cấu hình nhà cung cấp mặc định.");
  EXPECT_TRUE(provider_.requests().empty());
}

TEST_F(ProviderTestsTest, TheRunTestChecksTheQuestionInBytes) {
  configure({"k1"}, "m", 0);
  answer({{"k1·m", "trả lời"}});
  std::string vietnamese;
  // 700 three-byte characters make 2100 bytes, over the 2000 limit, and the test expects this
  // question to be refused.
  for (int i = 0; i < 700; ++i) vietnamese += "ệ";  // 2,100 bytes
  // A question of only whitespace is refused as empty, and 2001 bytes is over the limit.
  for (const std::string& refused : {std::string("   "), vietnamese, std::string(2001, 'a')}) {
    EXPECT_EQ(run_provider_test(context(), "openai", refused, false).error(),
              "Câu hỏi thử nghiệm phải có từ 1 đến 2.000 ký tự.");
  }
  EXPECT_TRUE(provider_.requests().empty());
  // Exactly 2000 bytes is accepted.
  auto accepted = run_provider_test(context(), "openai", std::string(2000, 'a'), false);
  ASSERT_TRUE(accepted) << accepted.error();
  EXPECT_TRUE(accepted->success);
}

TEST_F(ProviderTestsTest, TheRunTestWithoutJsonModeTakesTheFirstAnswer) {
  configure({"k1", "k2"}, "m", 0);
  answer({{"k1·m", "  Xin chào!  "}});
  auto result = run_provider_test(context(), "openai", "  Chào bạn  ", false);
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->success);
  EXPECT_EQ(result->model, "m");
  // The answer is returned untrimmed, while the question is trimmed before it is sent.
  EXPECT_EQ(result->text, "  Xin chào!  ");
  EXPECT_EQ(result->error, std::nullopt);
  EXPECT_EQ(result->json_valid, std::nullopt);
  // The run stops at the first answer, so k2 is never tried. json_valid stays unset when JSON mode
  // is off.
  EXPECT_EQ(result->attempts, 1u);
  ASSERT_THAT(result->trace, SizeIs(1));
  EXPECT_EQ(result->trace[0].status, "success");
  EXPECT_EQ(result->trace[0].reason, "Thành công");
  EXPECT_EQ(result->trace[0].key_number, 1u);
  // key_id is api_key_id of the key, so the trace carries an id rather than the key itself.
  EXPECT_EQ(result->trace[0].key_id, api_key_id("k1"));
  const auto request = JsonValue::parse(provider_.requests().at(0).body);
  EXPECT_EQ(request["messages"][0]["content"][0]["text"], "Chào bạn");
  // Without JSON mode, no response_format is sent, and the trace metadata records jsonMode false.
  EXPECT_FALSE(request.contains("response_format"));
  EXPECT_EQ(traces().at(0)["metadata"]["jsonMode"], false);
  EXPECT_EQ(usage_of("k1"), 1u);
}

TEST_F(ProviderTestsTest, TheRunTestReportsEveryAttemptEvenWhenNoneAnswersJson) {
  configure({"k1", "k2"}, "m", 100);
  // k1 answers prose and k2 answers an uppercase fence that parse_fenced_json rejects, so neither
  // counts as JSON.
  answer({{"k1·m", "Đây là văn xuôi."}, {"k2·m", "```JSON\n{}\n```"}});
  auto result = run_provider_test(context(), "openai", "Cho tôi JSON", true);
  ASSERT_TRUE(result) << result.error();
  // When every pair fails, the run still returns a result, with success false and a single error.
  // attempts and trace describe each try.
  EXPECT_FALSE(result->success);
  EXPECT_EQ(result->model, std::nullopt);
  EXPECT_EQ(result->text, std::nullopt);
  EXPECT_EQ(result->json_valid, std::nullopt);
  EXPECT_EQ(result->error, "Phản hồi không phải JSON hợp lệ.");
  EXPECT_EQ(result->attempts, 2u);
  ASSERT_THAT(result->trace, SizeIs(2));
  EXPECT_EQ(result->trace[1].attempt, 2u);
  EXPECT_EQ(result->trace[1].key_number, 2u);
  EXPECT_EQ(result->trace[1].status, "error");
  // A pause follows every failure, including the last one.
  EXPECT_THAT(pauses_, ElementsAre(100, 100));
  const auto request = JsonValue::parse(provider_.requests().at(0).body);
  // JSON mode adds an instruction line to the question.
  EXPECT_EQ(request["messages"][0]["content"][0]["text"], "Cho tôi JSON\nChỉ trả về một giá trị JSON hợp lệ.");
  EXPECT_EQ(request["response_format"], JsonValue({{"type", "json_object"}}));

  // Nothing succeeded before, so the run starts at k1 again: it fails with a 401, then k2
  // succeeds.
  answer({{"k2·m", "```json\n{\"a\":1}\n```"}});
  auto second = run_provider_test(context(), "openai", "Cho tôi JSON", true);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->success);
  EXPECT_EQ(second->json_valid, true);
  // text is the raw reply including its fence, and json_valid is true.
  EXPECT_EQ(second->text, "```json\n{\"a\":1}\n```");
  EXPECT_EQ(second->trace[0].reason, "Cổng trí tuệ nhân tạo trả về lỗi HTTP 401: {\"error\":\"invalid key\"}");
}

TEST_F(ProviderTestsTest, TheDiagnosisTriesEachKeysModelsWithoutPausesOrMemory) {
  configure({"k1", "k2", "k3"}, "m1\nm2", 500);
  answer({{"k1·m2", "OK"}, {"k3·m1", "OK"}});
  auto report = diagnose_provider_keys(context(), "openai", std::nullopt);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->key_count, 3u);
  ASSERT_THAT(report->results, SizeIs(3));
  // For each key, the first working model ends that key's sweep. k1 fails with m1 and works with
  // m2, so its model is m2.
  EXPECT_EQ(report->results[0].status, "working");
  EXPECT_EQ(report->results[0].model, "m2");
  EXPECT_EQ(report->results[0].reason, "Khóa gọi thành công.");
  EXPECT_EQ(report->results[1].status, "error");
  // k2 fails with every model, so no model is reported for it.
  EXPECT_EQ(report->results[1].model, std::nullopt);
  EXPECT_EQ(report->results[1].reason, "Cổng trí tuệ nhân tạo trả về lỗi HTTP 401: {\"error\":\"invalid key\"}");
  EXPECT_EQ(report->results[2].key_number, 3u);
  EXPECT_EQ(report->results[2].key_id, api_key_id("k3"));
  // k3 works with m1, so m2 is never tried: five calls in all.
  EXPECT_THAT(calls_of(provider_.requests()), ElementsAre("k1·m1", "k1·m2", "k2·m1", "k2·m2", "k3·m1"));
  // The diagnosis ignores the 500 ms delay and counts no usage.
  EXPECT_THAT(pauses_, IsEmpty());
  EXPECT_EQ(usage_of("k1"), 0u);
  const auto records = traces();
  ASSERT_THAT(records, SizeIs(5));
  // Attempts are numbered across all keys, from 1 to 5.
  for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i]["metadata"]["attempt"], i + 1);
  EXPECT_EQ(records[0]["operation"], "ai-provider-key-diagnostic");
  const auto request = JsonValue::parse(provider_.requests()[0].body);
  // The diagnosis prompt asks for a one-word reply and sets no JSON format.
  EXPECT_EQ(request["messages"][0]["content"][0]["text"], "Chỉ trả lời đúng một từ: OK");
  EXPECT_FALSE(request.contains("response_format"));

  // Nothing was remembered: a connection test starts at the first pair.
  answer({{"k1·m1", "{}"}});
  // The diagnosis stored no pair in successes_, so this run begins at k1·m1.
  ASSERT_TRUE(test_provider_connection(context(), "openai"));
  EXPECT_EQ(calls_of(provider_.requests()).back(), "k1·m1");
}

TEST_F(ProviderTestsTest, TheDiagnosisOfOneKeyStillCountsThemAll) {
  configure({"k1", "k2", "k3"}, "m", 0);
  answer({{"k2·m", "OK"}});
  // Key number 2 is 1-based and limits the sweep to that key, while key_count still reports every
  // configured key.
  auto second = diagnose_provider_keys(context(), "openai", 2);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->key_count, 3u);
  ASSERT_THAT(second->results, SizeIs(1));
  EXPECT_EQ(second->results[0].key_number, 2u);
  EXPECT_EQ(second->results[0].status, "working");
  EXPECT_EQ(traces().at(0)["metadata"]["keyNumber"], 2);

  // A key number beyond the count gives empty results, not an error.
  auto none = diagnose_provider_keys(context(), "openai", 5);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->key_count, 3u);
  EXPECT_THAT(none->results, IsEmpty());
}

}  // namespace
}  // namespace clipmora::testing
