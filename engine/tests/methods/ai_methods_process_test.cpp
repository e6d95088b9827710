// The AI settings, prompt and provider-test methods through the real engine
// process, with its master key in a test folder and every provider at a
// fake on 127.0.0.1.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/json_value.h"
#include "json/json_wire_writer.h"
#include "support/engine_calls.h"
#include "support/engine_process.h"
#include "support/fake_ai_provider.h"
#include "support/project_fixtures.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

const std::string kFirstKey = "sk-proj-FirstSecret-0123456789abcdef";
const std::string kSecondKey = "sk-proj-SecondSecret-9876543210fedcba";

std::string key_of(const RecordedRequest& request) { return request.header("authorization").substr(7); }

class AiMethodsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_ai_deployment(root_.path(), provider_.origin());
    engine_.emplace(EngineProcess::start_in(root_.path()));
    ASSERT_EQ(engine_->read_line(), kEngineReadyLine);
  }
  void TearDown() override {
    engine_->close_input();
    EXPECT_EQ(engine_->read_remaining_lines(), std::vector<std::string>{});
  }

  JsonValue call(const std::string& method, JsonValue params = nullptr) {
    return call_engine(*engine_, next_id_, method, std::move(params));
  }
  JsonValue ok(const std::string& method, JsonValue params = nullptr) {
    return ok_of(call(method, std::move(params)), method);
  }
  std::string error(const std::string& method, JsonValue params = nullptr) {
    return error_of(call(method, std::move(params)), method);
  }

  // The OpenAI provider with both keys, one model and no pause.
  void configure_openai() {
    ok("save_ai_provider_configuration", {{"provider", "openai"},
                                          {"keys", {kFirstKey, kSecondKey}},
                                          {"models", {"gpt-4.1"}},
                                          {"enabled", true},
                                          {"sweepDelayMs", 0}});
  }
  // Every file the engine wrote under its data folder, as one text.
  std::string everything_written() { return every_file_text(root_ / "data"); }
  std::filesystem::path traces(const std::string& provider) const {
    return root_ / "data" / "logs" / "external-traces" / provider;
  }

  TempFolder root_;
  FakeAiProvider provider_;
  std::optional<EngineProcess> engine_;
  std::uint64_t next_id_ = 1;
};

TEST_F(AiMethodsTest, SettingsAreChangedThroughTheMethodsAndKeysStayProtected) {
  const JsonValue initial = ok("get_ai_settings");
  EXPECT_EQ(initial["defaultProvider"], "gemini");
  ASSERT_THAT(initial["providers"], SizeIs(5));
  EXPECT_EQ(initial["providers"][1],
            JsonValue({{"enabled", true},
                       {"endpoint", provider_.origin() + "/v1"},
                       {"id", "openai"},
                       {"keys", JsonValue::array()},
                       {"label", "ChatGPT"},
                       {"model", "gpt-4.1"},
                       {"models", {"gpt-4.1"}},
                       {"sweepDelayMs", 200}}));

  const JsonValue added = ok("add_ai_api_key", {{"provider", "openai"}, {"apiKey", kFirstKey}});
  const JsonValue key_view = added["providers"][1]["keys"][0];
  EXPECT_EQ(key_view["isRateLimited"], false);
  EXPECT_EQ(key_view["usageCount"], 0);
  EXPECT_EQ(key_view["masked"], "sk-p••••••••cdef");  // a quarter of 36 characters
  const std::string key_id = key_view["id"];
  EXPECT_EQ(key_id.size(), 24u);

  ok("add_ai_api_key", {{"provider", "openai"}, {"apiKey", kSecondKey}});
  EXPECT_EQ(ok("get_ai_provider_secrets", {{"provider", "OPENAI"}}), JsonValue({kFirstKey, kSecondKey}));
  const JsonValue models = ok("set_ai_provider_model", {{"provider", "openai"}, {"model", "gpt-4.1; o3"}});
  EXPECT_EQ(models["providers"][1]["model"], "gpt-4.1\no3");
  EXPECT_EQ(ok("set_default_ai_provider", {{"provider", "claude"}})["defaultProvider"], "claude");
  const JsonValue removed = ok("remove_ai_api_key", {{"provider", "openai"}, {"keyId", key_id}});
  ASSERT_THAT(removed["providers"][1]["keys"], SizeIs(1));
  EXPECT_EQ(error("remove_ai_api_key", {{"provider", "openai"}, {"keyId", key_id}}), "Không tìm thấy khóa cần xóa.");
  EXPECT_EQ(error("add_ai_api_key", {{"provider", "bing"}, {"apiKey", "k"}}),
            "Nhà cung cấp trí tuệ nhân tạo không được hỗ trợ.");

  const auto settings_file = root_ / "data" / "settings" / "ai-settings.json";
  struct stat status {};
  ASSERT_EQ(::stat(settings_file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  const std::string written = everything_written();
  EXPECT_THAT(written, AllOf(Not(HasSubstr("FirstSecret")), Not(HasSubstr("SecondSecret"))));
  EXPECT_THAT(file_text(settings_file), HasSubstr("dpapi-v1:"));
}

// A key added after the master key file went is not answered as saved when
// the next start could not open it: the file gets its key back, and a file
// that holds another key refuses the key.
TEST_F(AiMethodsTest, AKeyAddedWhileTheMasterKeyFileIsGoneOpensAfterARestart) {
  const auto master_key = root_ / "user-keys" / "master.key";
  ok("add_ai_api_key", {{"provider", "openai"}, {"apiKey", kFirstKey}});
  const std::string master = file_text(master_key);
  std::filesystem::remove(master_key);
  ok("add_ai_api_key", {{"provider", "openai"}, {"apiKey", kSecondKey}});
  EXPECT_EQ(file_text(master_key), master);
  struct stat status {};
  ASSERT_EQ(::stat(master_key.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  engine_->close_input();
  EXPECT_EQ(engine_->read_remaining_lines(), std::vector<std::string>{});
  ASSERT_TRUE(engine_->wait_for_exit());
  engine_.emplace(EngineProcess::start_in(root_.path()));
  ASSERT_EQ(engine_->read_line(), kEngineReadyLine);
  EXPECT_EQ(ok("get_ai_provider_secrets", {{"provider", "openai"}}), JsonValue({kFirstKey, kSecondKey}));

  const std::string other(32, 'o');
  std::filesystem::remove(master_key);
  ASSERT_TRUE(std::ofstream(master_key) << other);
  ::chmod(master_key.c_str(), 0600);
  EXPECT_THAT(error("add_ai_api_key", {{"provider", "claude"}, {"apiKey", "sk-ant-ThirdSecret-42"}}),
              HasSubstr("đã bị thay bằng một khóa khác"));
  EXPECT_EQ(file_text(master_key), other);
  EXPECT_EQ(ok("get_ai_settings")["providers"][4]["keys"], JsonValue::array()) << "nothing was saved";
}

TEST_F(AiMethodsTest, TheConnectionTestRotatesToAWorkingKeyAndCountsItsUse) {
  configure_openai();
  provider_.set_responder([](const RecordedRequest& request) {
    if (key_of(request) == kFirstKey) {
      return ScriptedReply{401, R"({"error":"Incorrect API key provided: )" + kFirstKey + "\"}"};
    }
    return ScriptedReply{200, openai_reply("```json\n{\"ok\":true}\n```")};
  });
  EXPECT_EQ(ok("test_ai_provider", {{"provider", "openai"}}),
            JsonValue({{"message", "Kết nối và phản hồi JSON hợp lệ."}, {"model", "gpt-4.1"}, {"provider", "openai"}}));
  EXPECT_EQ(ok("get_ai_settings")["providers"][1]["keys"][1]["usageCount"], 1);
  EXPECT_THAT(folder_entries(traces("openai")), SizeIs(2));

  ok("test_ai_provider", {{"provider", "openai"}});
  const auto requests = provider_.requests();
  ASSERT_THAT(requests, SizeIs(3));
  EXPECT_EQ(key_of(requests[2]), kSecondKey) << "the next test starts with the key that answered";

  const std::string written = everything_written();
  EXPECT_THAT(written, Not(HasSubstr("FirstSecret")));
  EXPECT_THAT(written, HasSubstr("Incorrect API key provided: [đã ẩn khóa]"));
}

TEST_F(AiMethodsTest, TheRunTestAnswersEveryAttemptAsAValue) {
  configure_openai();
  provider_.set_responder([](const RecordedRequest& request) {
    if (key_of(request) == kFirstKey) return ScriptedReply{500, "  "};
    return ScriptedReply{200, openai_reply("Chào bạn!")};
  });
  JsonValue result = ok("run_ai_provider_test", {{"provider", "openai"}, {"prompt", " Chào "}, {"jsonMode", false}});
  ASSERT_TRUE(result.is_object());
  EXPECT_TRUE(result["elapsedMs"].is_number_unsigned());
  result.erase("elapsedMs");
  ASSERT_THAT(result["trace"], SizeIs(2));
  for (auto& attempt : result["trace"]) {
    EXPECT_TRUE(attempt["elapsedMs"].is_number_unsigned());
    attempt.erase("elapsedMs");
  }
  const JsonValue expected = JsonValue::parse(R"({
      "attempts": 2, "error": null, "jsonValid": null, "model": "gpt-4.1", "provider": "openai",
      "success": true, "text": "Chào bạn!",
      "trace": [
        {"attempt": 1, "keyNumber": 1, "model": "gpt-4.1", "reason": "Cổng trí tuệ nhân tạo trả về lỗi HTTP 500.",
         "status": "error"},
        {"attempt": 2, "keyNumber": 2, "model": "gpt-4.1", "reason": "Thành công", "status": "success"}]})");
  JsonValue without_ids = result;
  for (auto& attempt : without_ids["trace"]) attempt.erase("keyId");
  EXPECT_EQ(without_ids, expected);

  EXPECT_EQ(error("run_ai_provider_test", {{"provider", "openai"}, {"prompt", "   "}, {"jsonMode", true}}),
            "Câu hỏi thử nghiệm phải có từ 1 đến 2.000 ký tự.");
}

TEST_F(AiMethodsTest, TheDiagnosisReportsEachKey) {
  configure_openai();
  provider_.set_responder([](const RecordedRequest& request) {
    if (key_of(request) == kFirstKey) return ScriptedReply{403, "forbidden"};
    return ScriptedReply{200, openai_reply("OK")};
  });
  const JsonValue report = ok("diagnose_ai_provider_keys", {{"provider", "openai"}});
  EXPECT_EQ(report["keyCount"], 2);
  ASSERT_THAT(report["results"], SizeIs(2));
  EXPECT_EQ(report["results"][0]["status"], "error");
  EXPECT_EQ(report["results"][0]["model"], nullptr);
  EXPECT_EQ(report["results"][0]["reason"], "Cổng trí tuệ nhân tạo trả về lỗi HTTP 403: forbidden");
  EXPECT_EQ(report["results"][1],
            JsonValue({{"keyId", report["results"][1]["keyId"]},
                       {"keyNumber", 2},
                       {"model", "gpt-4.1"},
                       {"reason", "Khóa gọi thành công."},
                       {"status", "working"}}));
  const JsonValue only_second =
      ok("diagnose_ai_provider_keys", {{"provider", "openai"}, {"selectedKeyNumber", 2}});
  EXPECT_EQ(only_second["keyCount"], 2);
  ASSERT_THAT(only_second["results"], SizeIs(1));
  EXPECT_EQ(ok("get_ai_settings")["providers"][1]["keys"][1]["usageCount"], 0) << "the diagnosis counts nothing";
}

TEST_F(AiMethodsTest, PromptTemplatesAreSavedResetAndLogged) {
  const JsonValue templates = ok("get_prompt_templates");
  ASSERT_THAT(templates, SizeIs(3));
  EXPECT_EQ(templates[2]["kind"], "plan");
  EXPECT_EQ(templates[2]["title"], "Prompt lên kế hoạch");
  EXPECT_EQ(templates[2]["custom"], false);

  EXPECT_EQ(ok("save_prompt_template", {{"kind", "plan"}, {"text", " Kế hoạch ngắn. "}}), nullptr);
  EXPECT_EQ(ok("get_prompt_templates")[2]["text"], "Kế hoạch ngắn.");
  EXPECT_EQ(ok("save_prompt_template", {{"kind", "correction-script"}, {"text", "   "}}), nullptr);
  EXPECT_THAT(error("save_prompt_template", {{"kind", "plan"}, {"text", std::string(20001, 'x')}}),
              "Lời dặn dài quá 20000 ký tự.");
  EXPECT_THAT(error("save_prompt_template", {{"kind", "title"}}), StartsWith("Tham số của lệnh `save_prompt_template`"));

  const std::string log = file_text(root_ / "data" / "logs" / "app.log.jsonl");
  EXPECT_THAT(log, HasSubstr(R"("level":"info","area":"lời dặn AI","message":"Đã lưu prompt lên kế hoạch.")"));
  EXPECT_THAT(log, HasSubstr(R"("message":"Đã khôi phục mặc định cho prompt sửa chính tả.")"));
}

}  // namespace
}  // namespace clipmora::testing
