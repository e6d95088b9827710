// The method frame through the real engine process: the 54 names, their
// parameter records, methods without parameters, and the request's project.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json_value.h"
#include "json/json_wire_writer.h"
#include "support/engine_process.h"
#include "support/fake_ai_provider.h"
#include "support/fake_folder_opener.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::SizeIs;


// One request as the tests build it. A null `params` means the `params` key is left out of the
// request line, so a test cannot send an explicit JSON null this way.
struct Call {
  std::string method;
  JsonValue params;  // null: sent without params
};

// Builds the wire line for one request. It always has `id` and `method`, and has `params` only
// when they are not null. For example, `request_line(3, {"get_app_info", nullptr})` writes an
// object with just id 3 and the method name.
std::string request_line(std::uint64_t id, const Call& call) {
  JsonValue line = {{"id", id}, {"method", call.method}};
  if (!call.params.is_null()) line["params"] = call.params;
  return write_wire_json(line);
}

// The reply for a name the dispatcher matches but whose arm does not work yet. It differs from
// `unknown` below, so a test can tell "matched, not done" from "no such name". The method name is
// echoed between backticks.
JsonValue unsupported(const std::string& method) { return {{"error", "Động cơ chưa hỗ trợ lệnh `" + method + "`."}}; }
// The reply for a name that matches no method. The name is echoed verbatim, so whitespace,
// newlines and an empty name show up in it as they were sent.
JsonValue unknown(const std::string& method) { return {{"error", "Động cơ không có lệnh `" + method + "`."}}; }
// After its id is removed, every successful reply is an object whose single key is `ok`; failures
// carry `error` instead.
JsonValue ok(JsonValue value) { return {{"ok", std::move(value)}}; }

// Expected even in the batch that also sends `render_video_command`. That render's plan fails
// validation, so the active job count reads zero whichever call finishes first.
const JsonValue kAppInfo = {{"activeRenderJobs", 0}, {"name", "Clipmora"}, {"version", "0.2.21"}};

// Each test gets its own temporary root, a fake folder opener and a fresh engine process. TearDown
// requires that no output is left unread, so a test must read exactly one reply for each request
// it sends.
class MethodDispatchTest : public ::testing::Test {
 protected:
  // The engine starts only after the opener and the AI deployment file exist. The ASSERT on the
  // ready line stops the test before any request if the process did not come up as expected.
  void SetUp() override {
    opener_.emplace(data());  // no real file manager opens during the tests
    // The AI methods keep their master key in the test's folder and call no
    // provider (nothing listens on port 1).
    write_ai_deployment(root_.path(), "http://127.0.0.1:1");
    // `engine_` is an optional so that it can be built here rather than in the fixture's
    // constructor.
    engine_.emplace(EngineProcess::start_in(root_.path()));
    ASSERT_EQ(engine_->read_line(), kEngineReadyLine);
  }
  void TearDown() override {
    // Closing stdin ends the request stream. Any reply a test did not consume, or any extra line
    // the engine writes, then shows up in the remaining lines and fails the test.
    engine_->close_input();
    EXPECT_EQ(engine_->read_remaining_lines(), std::vector<std::string>{});
  }

  // Sends every call at once and answers each one's reply without its id, in
  // call order (replies come in completion order).
  std::vector<JsonValue> call_all(const std::vector<Call>& calls) {
    // All requests are written before any reply is read. Ids are the call indexes 0..n-1, so each
    // reply's id can index `replies` directly.
    for (std::size_t i = 0; i < calls.size(); ++i) engine_->send_line(request_line(i, calls[i]));
    // Pre-sized so that replies can land in call order whatever order they arrive in. A slot whose
    // reply never comes stays default-constructed.
    std::vector<JsonValue> replies(calls.size());
    for (std::size_t received = 0; received < calls.size(); ++received) {
      auto line = engine_->read_line();
      // `read_line` gives no value once the engine's output ends. The loop then reports how many
      // replies are still missing and returns early instead of waiting.
      if (!line) {
        ADD_FAILURE() << "no reply to " << calls.size() - received << " calls";
        break;
      }
      JsonValue reply = JsonValue::parse(*line);
      // `replies.at` throws if the engine answers with an id outside 0..n-1. A repeated id would
      // overwrite its slot, because the loop counts lines, not distinct ids.
      const auto id = reply.at("id").get<std::size_t>();
      // The id is dropped so that expected values can be written as plain `ok` or `error` objects.
      reply.erase("id");
      replies.at(id) = std::move(reply);
    }
    return replies;
  }
  // A single request through the same path. With the default `nullptr`, the request carries no
  // `params` key.
  JsonValue call(const std::string& method, JsonValue params = nullptr) { return call_all({{method, params}}).at(0); }

  // The default storage root that the engine is expected to use inside the temporary folder.
  // `MethodsWithoutParametersIgnoreWhateverParamsHold` checks the folders the engine reports under
  // it.
  std::filesystem::path data() const { return root_ / "data"; }

  // Declared first, so the temporary folder is destroyed last, after `engine_` and `opener_`.
  // Members are destroyed in reverse order of declaration.
  TempFolder root_;
  std::optional<FakeFolderOpener> opener_;
  std::optional<EngineProcess> engine_;
};

// Every case is sent at the same time as all the others, so its answer may
// not depend on which of them has finished first: each names its own job,
// task and project where another case could change what it finds.
struct MethodCase {
  std::string method;
  // Sent as-is. A null here sends no `params` key, which is how the 12 parameterless methods are
  // called.
  JsonValue params;                      // readable params of the method's record
  std::optional<JsonValue> answer = {};  // none: the method answers that it is not supported yet;
                                         // null: it answers something else, checked by its own tests
};

// The smallest analysis accepted as input here: schema version 1 and no sources. The methods given
// it still refuse, because it holds no analysis data.
const JsonValue kAnalysis = {{"schemaVersion", 1}, {"sources", JsonValue::array()}};
// An empty plan that validates to exactly the two whole-plan issues in `kPlanIssues`. The render
// error below counts the same 2 issues and joins their messages with a space.
const JsonValue kPlan = {{"schemaVersion", 1}, {"sources", JsonValue::array()}, {"segments", JsonValue::array()}};
// The shared reply of pause, resume and cancel for task "t2". No case starts that task; the
// correction case names "t1" and fails before running.
const JsonValue kNoCorrection = {{"error", "Không tìm thấy công việc sửa lời đang chạy."}};
// Both issues have a null `segmentIndex` because they concern the plan as a whole, not any single
// segment.
const JsonValue kPlanIssues = JsonValue::parse(
    R"([{"code":"NO_SOURCES","message":"Kế hoạch phải có ít nhất một video nguồn.","segmentIndex":null},)"
    R"({"code":"NO_SEGMENTS","message":"Kế hoạch phải có ít nhất một đoạn dựng.","segmentIndex":null}])");

// One case per method, 54 in all, ordered by name length from 12 to 34 bytes. Cases whose answer
// is null only need to reach their own arm, since their full replies depend on state that other
// tests check.
std::vector<MethodCase> every_method() {
  return {
      {"get_app_info", nullptr, ok(kAppInfo)},
      {"get_app_logs", {{"limit", 10}}, JsonValue()},
      {"get_end_card", nullptr, JsonValue()},
      {"install_tools", JsonValue::object(), JsonValue()},
      {"record_ui_log", {{"level", "info"}, {"area", "giao diện"}, {"message", "m"}}, ok(nullptr)},
      {"save_end_card", {{"card", JsonValue::object()}}, JsonValue()},
      {"add_ai_api_key", {{"provider", "gemini"}, {"apiKey", "k"}}, JsonValue()},
      {"get_tool_status", nullptr, JsonValue()},
      {"get_ai_settings", nullptr, JsonValue()},
      {"get_setup_status", nullptr, JsonValue()},
      {"test_ai_provider", {{"provider", "gemini"}}, JsonValue()},
      {"read_project_log", {{"id", "p1"}, {"limit", 10}}, JsonValue()},
      {"send_error_report", {{"note", "lỗi"}}, JsonValue()},
      {"remove_ai_api_key", {{"provider", "gemini"}, {"keyId", "k1"}}, JsonValue()},
      {"probe_media_files", {{"paths", {"/a.mp4"}}}, JsonValue{{"error", "Không tìm thấy video nguồn: /a.mp4"}}},
      {"get_sound_library", nullptr, JsonValue()},  // checked on its own below
      {"get_sound_preview", {{"id", "bop"}}, JsonValue()},
      {"validate_edit_plan", {{"plan", kPlan}}, ok(kPlanIssues)},
      {"save_plan_document", {{"plan", kPlan}}, JsonValue{{"error", "Cần mở dự án trước khi lưu kế hoạch."}}},
      {"preview_plan_prompt",
       {{"analysis", kAnalysis}, {"corrections", JsonValue::array()}, {"instructions", ""}},
       JsonValue{{"error", "Chưa có dữ liệu phân tích video."}}},
      {"install_speech_model", {{"model", "large-v3-turbo"}}, JsonValue()},
      {"run_ai_provider_test", {{"provider", "gemini"}, {"prompt", "p"}, {"jsonMode", false}}, JsonValue()},
      {"render_video_command",
       {{"request",
         {{"jobId", "job-1"}, {"plan", kPlan}, {"outputPath", "/tmp/o.mp4"}, {"width", 1080}, {"height", 1920}}}},
       JsonValue{{"error",
                  "Kế hoạch dựng có 2 lỗi: Kế hoạch phải có ít nhất một video nguồn. "
                  "Kế hoạch phải có ít nhất một đoạn dựng."}}},
      {"get_storage_settings", nullptr, JsonValue()},
      {"get_prompt_templates", nullptr, JsonValue()},
      {"save_prompt_template", {{"kind", "plan"}}, JsonValue()},
      {"get_videos_directory", {{"id", "p1"}}, JsonValue()},
      {"set_ai_provider_model", {{"provider", "gemini"}, {"model", "m"}}, JsonValue()},
      // Not the job the render above registers: all calls run at once, and
      // a cancel of that job would answer by whether the render still runs.
      {"cancel_render_command", {{"jobId", "job-2"}}, JsonValue{{"error", "Không tìm thấy công việc dựng đang chạy."}}},
      {"save_project_document",
       {{"project",
         {{"schemaVersion", 1},
          {"id", "p1"},
          {"name", "n"},
          {"mode", "single"},
          {"sourcePaths", JsonValue::array()},
          {"updatedAt", "t"}}}},
       JsonValue()},
      {"load_project_document",
       {{"id", "missing"}},
       JsonValue{{"error", "Không đọc được dự án: No such file or directory"}}},
      {"set_storage_directory",
       {{"directory", "relative"}},
       JsonValue{{"error", "Thư mục lưu trữ phải là đường dẫn tuyệt đối."}}},
      {"save_final_transcript",
       {{"analysis", kAnalysis}, {"corrections", JsonValue::array()}},
       JsonValue{{"error", "Cần mở dự án trước khi lưu lời thoại."}}},
      {"get_project_directory", {{"id", "p1"}}, JsonValue()},
      {"create_ai_plan_command",
       {{"analysis", kAnalysis}, {"corrections", JsonValue::array()}, {"instructions", ""}},
       JsonValue{{"error", "Chưa có dữ liệu phân tích video."}}},
      {"list_project_documents", nullptr, JsonValue()},
      {"open_storage_directory", nullptr, ok(nullptr)},
      {"open_project_directory", {{"id", "p1"}}, ok(nullptr)},
      {"set_default_ai_provider", {{"provider", "gemini"}}, JsonValue()},
      {"get_ai_provider_secrets", {{"provider", "gemini"}}, JsonValue()},
      {"analyze_project_command",
       {{"paths", JsonValue::array()}, {"config", {{"whisperModel", "large-v3-turbo"}}}},
       JsonValue{{"error", "Chưa chọn video nguồn."}}},
      {"delete_project_document", {{"id", "missing"}}, JsonValue{{"error", "Không tìm thấy dự án."}}},
      {"reset_storage_directory", nullptr, JsonValue()},
      {"open_app_logs_directory", nullptr, ok(nullptr)},
      {"diagnose_ai_provider_keys", {{"provider", "gemini"}}, JsonValue()},
      {"preview_correction_prompt",
       {{"analysis", kAnalysis}, {"referenceScripts", JsonValue::object()}},
       JsonValue{{"error", "Chưa có dữ liệu phân tích video."}}},
      {"pause_ai_correction_command", {{"taskId", "t2"}}, kNoCorrection},
      {"resume_ai_correction_command", {{"taskId", "t2"}}, kNoCorrection},
      {"cancel_ai_correction_command", {{"taskId", "t2"}}, kNoCorrection},
      {"correct_ai_transcript_command",
       {{"analysis", kAnalysis}, {"referenceScripts", JsonValue::object()}, {"taskId", "t1"}},
       JsonValue{{"error", "Chưa có dữ liệu phân tích video."}}},
      {"save_ai_provider_configuration",
       {{"provider", "gemini"}, {"models", {"m"}}, {"enabled", true}, {"sweepDelayMs", 0}},
       JsonValue()},
      {"open_transcript_directory_command",
       {{"directory", "/no-such-folder"}},
       JsonValue{{"error", "Thư mục xuất transcript không tồn tại hoặc không phải thư mục."}}},
      {"export_project_transcripts_command",
       {{"analysis", kAnalysis}, {"directory", "/tmp"}},
       JsonValue{{"error", "Chưa có kết quả transcript để xuất."}}},
      {"read_reference_script_file_command",
       {{"path", "/tmp/kich-ban.docx"}},
       JsonValue{{"error", "Chỉ nạp được kịch bản dạng tệp .txt hoặc .md."}}},
  };
}

// The parameter record of each method that has one.
const std::map<std::string, std::string> kParamsRecords = {
    {"get_app_logs", "LimitParams"},
    {"install_tools", "InstallToolsParams"},
    {"record_ui_log", "UiLogParams"},
    {"save_end_card", "EndCardParams"},
    {"add_ai_api_key", "AddKeyParams"},
    {"test_ai_provider", "ProviderParams"},
    {"read_project_log", "ProjectLogParams"},
    {"send_error_report", "ReportParams"},
    {"remove_ai_api_key", "RemoveKeyParams"},
    {"probe_media_files", "PathsParams"},
    {"get_sound_preview", "ProjectIdParams"},
    {"validate_edit_plan", "PlanValidationParams"},
    {"save_plan_document", "PlanSaveParams"},
    {"preview_plan_prompt", "PlanPreviewParams"},
    {"install_speech_model", "ModelInstallParams"},
    {"run_ai_provider_test", "ProviderTestParams"},
    {"render_video_command", "RenderParams"},
    {"save_prompt_template", "PromptSaveParams"},
    {"get_videos_directory", "ProjectIdParams"},
    {"set_ai_provider_model", "ModelParams"},
    {"cancel_render_command", "JobParams"},
    {"save_project_document", "ProjectParams"},
    {"load_project_document", "ProjectIdParams"},
    {"set_storage_directory", "DirectoryParams"},
    {"save_final_transcript", "FinalTranscriptParams"},
    {"get_project_directory", "ProjectIdParams"},
    {"create_ai_plan_command", "PlanParams"},
    {"open_project_directory", "ProjectIdParams"},
    {"set_default_ai_provider", "ProviderParams"},
    {"get_ai_provider_secrets", "ProviderParams"},
    {"analyze_project_command", "AnalyzeParams"},
    {"delete_project_document", "ProjectIdParams"},
    {"diagnose_ai_provider_keys", "DiagnoseParams"},
    {"preview_correction_prompt", "CorrectionPreviewParams"},
    {"pause_ai_correction_command", "TaskParams"},
    {"resume_ai_correction_command", "TaskParams"},
    {"cancel_ai_correction_command", "TaskParams"},
    {"correct_ai_transcript_command", "CorrectionParams"},
    {"save_ai_provider_configuration", "ProviderConfigurationParams"},
    {"open_transcript_directory_command", "DirectoryParams"},
    {"export_project_transcripts_command", "ExportTranscriptParams"},
    {"read_reference_script_file_command", "PathParams"},
};

// Sends all 54 cases in one batch. Each reply is checked in one of three ways: equal to "not
// supported yet", equal to an exact answer, or merely different from "not supported yet" when the
// case's answer is null.
TEST_F(MethodDispatchTest, EveryMethodNameReachesItsArm) {
  const auto cases = every_method();
  // An ASSERT, so that a case list of the wrong size stops the test before any requests are sent.
  ASSERT_THAT(cases, SizeIs(54));
  std::vector<Call> calls;
  for (const auto& c : cases) calls.push_back({c.method, c.params});
  const auto replies = call_all(calls);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].method);
    if (!cases[i].answer) {
      EXPECT_EQ(replies[i], unsupported(cases[i].method));
    } else if (!cases[i].answer->is_null()) {
      EXPECT_EQ(replies[i], *cases[i].answer);
    } else {
      EXPECT_NE(replies[i], unsupported(cases[i].method));
    }
  }
  // 42 methods take a parameter record. The other 12 are exactly the cases sent with null params
  // above.
  EXPECT_EQ(kParamsRecords.size(), 42u);
}

// Calls every method that has a record with no `params` key at all. The engine reads the missing
// params as null and names the expected record, e.g. `get_app_logs` refuses with "expected struct
// LimitParams".
TEST_F(MethodDispatchTest, EveryMethodWithParametersRefusesNullNamingItsRecord) {
  std::vector<Call> calls;
  // `std::map` iterates in key order. `calls` and the check loop below walk the same map, so index
  // i refers to the same method in both.
  for (const auto& [method, record] : kParamsRecords) calls.push_back({method, nullptr});
  const auto replies = call_all(calls);
  std::size_t i = 0;
  for (const auto& [method, record] : kParamsRecords) {
    EXPECT_EQ(replies[i++],
              (JsonValue{{"error", "Tham số của lệnh `" + method +
                                       "` không hợp lệ: invalid type: null, expected struct " + record}}));
  }
}

// Five shapes of params (number, string, array, nested object, false) times three parameterless
// methods gives 15 calls. Each reply must equal that method's plain answer, no matter what the
// params hold.
TEST_F(MethodDispatchTest, MethodsWithoutParametersIgnoreWhateverParamsHold) {
  const std::vector<JsonValue> params = {
      42, "text", JsonValue::array({1, 2}), {{"anything", {{"nested", true}}}, {"projectId", 7}}, false};
  std::vector<Call> calls;
  for (const auto& value : params) {
    calls.push_back({"get_app_info", value});
    calls.push_back({"get_storage_settings", value});
    calls.push_back({"list_project_documents", value});
  }
  const auto replies = call_all(calls);
  // With no custom storage configured, every directory the engine reports sits under `data()`, and
  // `custom` is false.
  const JsonValue storage = {{"cacheDirectory", (data() / "analysis-cache").string()},
                             {"custom", false},
                             {"logsDirectory", (data() / "logs").string()},
                             {"projectsDirectory", (data() / "projects").string()},
                             {"rootDirectory", data().string()}};
  const std::map<std::string, JsonValue> answers = {{"get_app_info", ok(kAppInfo)},
                                                    {"get_storage_settings", ok(storage)},
                                                    {"list_project_documents", ok(JsonValue::array())}};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // The trace shows the exact wire line, so a failure points to the params shape that caused it.
    SCOPED_TRACE(request_line(i, calls[i]));
    EXPECT_EQ(replies[i], answers.at(calls[i].method));
  }
}

// Every near miss must be refused as unknown. These include case changes, stray whitespace, a
// newline, hyphens, the empty name, a trailing no-break space, truncated real names, and lengths
// that no method has next to lengths a method shares (25 and 33 bytes).
TEST_F(MethodDispatchTest, OnlyExactNamesMatch) {
  const std::vector<std::string> near_misses = {
      "get_app_infos",
      "Get_App_Info",
      "GET_APP_INFO",
      " get_app_info",
      "get_app_info ",
      "get_app_info\n",
      "get-app-info",
      "",
      "get_storage_settings____",           // 24 bytes
      "read_reference_script_file",         // 26 bytes
      "read_reference_script_file_comm",    // 31 bytes
      "export_project_transcripts_comman",  // 33 bytes
      "save_ai_provider_configuration__",   // 32 bytes
      "cancel_ai_correction_command_xx",    // 31 bytes
      "list_project_documents__x",          // 25 bytes
      "get_app_info\u00a0",
  };
  std::vector<Call> calls;
  // An empty params object makes the name alone decide the reply.
  for (const auto& name : near_misses) calls.push_back({name, JsonValue::object()});
  const auto replies = call_all(calls);
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(replies[i], unknown(near_misses[i]));
}

TEST_F(MethodDispatchTest, ParamsAreReadOnlyAfterTheNameMatched) {
  // An unknown name is refused as such, whatever its params.
  EXPECT_EQ(call("get_app_log", {{"limit", "x"}}), unknown("get_app_log"));
  // With the right name, the same bad `limit` fails parameter reading. The error shows that
  // `limit` is read as an unsigned size.
  EXPECT_EQ(call("get_app_logs", {{"limit", "x"}}),
            (JsonValue{{"error",
                        "Tham số của lệnh `get_app_logs` không hợp lệ: invalid type: string \"x\", "
                        "expected usize"}}));
}

// The request's project is observed through record_ui_log, whose entry goes
// to the project's log only when the request has a project folder.
class RequestProjectTest : public MethodDispatchTest {
 protected:
  // Adds `projectId` only when it is not null. It may be any JSON value, so the tests can send
  // numbers and arrays as ids.
  JsonValue log_line(JsonValue project_id, const std::string& message) {
    JsonValue params = {{"level", "info"}, {"area", "giao diện"}, {"message", message}};
    if (!project_id.is_null()) params["projectId"] = std::move(project_id);
    return call("record_ui_log", params);
  }
  // A missing file opens as a failed stream and reads as an empty string. The HasSubstr checks
  // then fail rather than throw.
  static std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// The folder is created first because, as the next test shows, logging never creates a project
// folder. Letters, digits, a hyphen and an underscore make a valid id.
TEST_F(RequestProjectTest, AValidProjectIdSendsEntriesToAnExistingProjectFolder) {
  const auto folder = data() / "projects" / "Du-an_2";
  std::filesystem::create_directories(folder);
  EXPECT_EQ(log_line("Du-an_2", "một dòng"), ok(nullptr));
  // The project's entry holds the area and message fields. The same message also reaches the
  // application log.
  EXPECT_THAT(read_text(folder / "nhat-ky.jsonl"), HasSubstr(R"("area":"giao diện","message":"một dòng"})"));
  EXPECT_THAT(read_text(data() / "logs" / "app.log.jsonl"), HasSubstr("một dòng"));
}

TEST_F(RequestProjectTest, AProjectWhoseFolderIsMissingLogsToTheApplicationOnly) {
  EXPECT_EQ(log_line("chua-co", "một dòng"), ok(nullptr));
  // An id that follows the rule but has no folder still answers ok. It writes only to the
  // application log, and the folder stays missing.
  EXPECT_FALSE(std::filesystem::exists(data() / "projects" / "chua-co"));
  EXPECT_THAT(read_text(data() / "logs" / "app.log.jsonl"), HasSubstr("một dòng"));
}

// Each rule-breaking id has its folder created beforehand, so only the id rule decides that no
// project log is written. The rules broken are: 81 bytes, a slash, a space, non-ASCII letters, an
// empty string (which would map onto the projects folder itself), a number and an array.
TEST_F(RequestProjectTest, AProjectIdBreakingTheRuleLeavesTheRequestWithoutAProject) {
  const std::string long_id(81, 'a');
  const std::vector<std::pair<std::filesystem::path, JsonValue>> cases = {
      {data() / "projects" / long_id, long_id},
      {data() / "projects" / "abc" / "def", "abc/def"},
      {data() / "projects" / "du an", "du an"},
      {data() / "projects" / "dự-án", "dự-án"},
      {data() / "projects", ""},
      {data() / "projects" / "7", 7},
      {data() / "projects" / "x", JsonValue::array({"x"})},
  };
  // Each message is numbered so that the application log check finds the entry from this case, not
  // one from an earlier case.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [folder, id] = cases[i];
    SCOPED_TRACE(id.dump());
    std::filesystem::create_directories(folder);
    const std::string message = "dòng số " + std::to_string(i);
    EXPECT_EQ(log_line(id, message), ok(nullptr));
    EXPECT_FALSE(std::filesystem::exists(folder / "nhat-ky.jsonl"));
    EXPECT_THAT(read_text(data() / "logs" / "app.log.jsonl"), HasSubstr(message));
  }
  // An id of 80 bytes is the longest that names a project.
  const std::string longest(80, 'b');
  // 80 bytes is the upper bound: one byte more, as in the first case above, leaves the request
  // without a project.
  std::filesystem::create_directories(data() / "projects" / longest);
  EXPECT_EQ(log_line(longest, "dài nhất"), ok(nullptr));
  EXPECT_THAT(read_text(data() / "projects" / longest / "nhat-ky.jsonl"), HasSubstr("dài nhất"));
}

// A valid project id makes the engine create the data folders even for a name it then refuses. The
// project's own folder is not created.
TEST_F(RequestProjectTest, AnUnknownMethodWithAProjectStillCreatesTheDataFolders) {
  std::filesystem::remove_all(data() / "projects");
  std::filesystem::remove_all(data() / "analysis-cache");
  EXPECT_EQ(call("khong_co", {{"projectId", "p1"}}), unknown("khong_co"));
  EXPECT_TRUE(std::filesystem::is_directory(data() / "projects"));
  EXPECT_TRUE(std::filesystem::is_directory(data() / "analysis-cache"));
  EXPECT_FALSE(std::filesystem::exists(data() / "projects" / "p1"));

  std::filesystem::remove_all(data() / "projects");
  // With an id that breaks the rule ("p/1"), the projects folder is not recreated.
  EXPECT_EQ(call("khong_co", {{"projectId", "p/1"}}), unknown("khong_co"));
  EXPECT_FALSE(std::filesystem::exists(data() / "projects"));
}

TEST_F(RequestProjectTest, AProjectWhoseStorageRootCannotBeResolvedStillRuns) {
  std::filesystem::create_directories(root_ / "config");
  // A storage settings file holding only "{" is not valid JSON.
  std::ofstream(root_ / "config" / "storage-settings.json") << "{";
  // A request with a project still answers normally when the storage settings cannot be read.
  EXPECT_EQ(call("get_app_info", {{"projectId", "p1"}}), ok(kAppInfo));
  // The default end card: empty text fields and a 3000 ms duration.
  EXPECT_EQ(call("get_end_card", {{"projectId", "p1"}}),
            ok({{"shopName", ""}, {"phone", ""}, {"address", ""}, {"note", ""}, {"durationMs", 3000}}));
}

// Params of 42 are ignored, as for the other parameterless methods. The library must list 12
// effects in this fixed order.
TEST_F(MethodDispatchTest, SoundLibraryIsTheTwelveEffectsInCatalogueOrder) {
  const JsonValue reply = call("get_sound_library", 42);
  ASSERT_TRUE(reply.contains("ok")) << reply.dump();
  const JsonValue& library = reply["ok"];
  ASSERT_THAT(library, SizeIs(12));
  std::vector<std::string> ids;
  for (const auto& effect : library) ids.push_back(effect.at("id").get<std::string>());
  EXPECT_EQ(ids, (std::vector<std::string>{"vut-nhe", "vut-nhanh", "bop", "vut-dong-dau", "dap-manh", "vut-dap",
                                           "tien-xu", "gia-roi", "qua-tang", "lap-lanh", "chup-anh", "dong-dau"}));
  // Pins the full wire form of entry 9, "lap-lanh", including its key order and its two use tags.
  EXPECT_EQ(write_wire_json(library[9]),
            R"({"description":"Lấp lánh nhẹ, 1,3 giây. Hợp điểm nhấn nhỏ, tính năng hay.","durationMs":1300,)"
            R"("id":"lap-lanh","useFor":["chuyen-y","chu-to"]})");
  // Entry 4, "dap-manh", has a single use tag.
  EXPECT_EQ(library[4]["useFor"], JsonValue::array({"chu-to"}));
}

TEST_F(MethodDispatchTest, CancellingARenderJobChecksTheRegistry) {
  // Any string job id is accepted as a parameter and looked up in the registry. Nothing is
  // registered under this one, so the reply is "not found".
  EXPECT_EQ(call("cancel_render_command", {{"jobId", "không hợp lệ"}}),
            (JsonValue{{"error", "Không tìm thấy công việc dựng đang chạy."}}));
  // An integer job id fails parameter reading before any lookup, because `jobId` must be a string.
  EXPECT_EQ(call("cancel_render_command", {{"jobId", 5}}),
            (JsonValue{{"error",
                        "Tham số của lệnh `cancel_render_command` không hợp lệ: invalid type: integer `5`, "
                        "expected a string"}}));
}

}  // namespace
}  // namespace clipmora::testing
