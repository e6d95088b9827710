// Reading the methods' parameter records from request params.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/json_value.h"
#include "methods/document_params.h"
#include "methods/method_params.h"
#include "methods/params_reading.h"
#include "storage/secret_redaction.h"

namespace clipmora::testing {
namespace {

// One refusal to check: the method name that the refusal must quote, a reader for that method's
// record type, the params as JSON text, and the reading error expected after the fixed prefix.
struct RefusalCase {
  std::string method;
  // Takes the method name and the parsed params and returns an empty Status when the record is
  // read, or the refusal when it is not.
  std::function<Status(const std::string&, const JsonValue&)> read;
  std::string params;  // JSON text
  // Only the part after the prefix "Tham số của lệnh `<method>` không hợp lệ: ", which the loops
  // below add themselves.
  std::string reading_error;
};

// Wraps params_from_value for one record type and drops the read record, so that cases for
// different record types fit in one vector.
template <class Params>
std::function<Status(const std::string&, const JsonValue&)> reader() {
  return [](const std::string& method, const JsonValue& params) -> Status {
    auto record = params_from_value<Params>(method, params);
    // The failure is passed on whole, prefix included, so the test compares the full message.
    if (!record) return record.failure();
    // An empty Status is success; a case whose params read without error then stops the test at
    // the ASSERT_FALSE below.
    return {};
  };
}

// Every case must be refused, with the method named in the prefix. Number forms matter: 1e3 is
// reported as the floating point 1000.0 and not as an integer, and 18446744073709551616 (one more
// than the largest u64) is reported as a floating point, not as a value out of range. Arrays are
// checked against the record's member count: for ProjectLogParams, zero or one element reports
// "expected ... with 2 elements", while three report "expected fewer elements in array".
TEST(MethodParamsTest, RefusalsNameTheMethodAndTheReadingError) {
  // The later cases cover nested records. Errors inside a member's record name a path such as
  // `plan.hooks[1]` or `request.width`, while an error at the params' own member, such as a
  // missing `jobId` directly in `request`, names no path. An enum accepts only its listed
  // spellings, so "Plan" is refused where "plan" is expected. The end card refuses unknown fields.
  const std::vector<RefusalCase> cases = {
      {"get_app_logs", reader<LimitParams>(), "null", "invalid type: null, expected struct LimitParams"},
      {"get_app_logs", reader<LimitParams>(), "{\"limit\":\"x\"}", "invalid type: string \"x\", expected usize"},
      {"get_app_logs", reader<LimitParams>(), "{\"limit\":-1}", "invalid value: integer `-1`, expected usize"},
      {"get_app_logs", reader<LimitParams>(), "{\"limit\":10.5}",
       "invalid type: floating point `10.5`, expected usize"},
      {"get_app_logs", reader<LimitParams>(), "{\"limit\":1e3}",
       "invalid type: floating point `1000.0`, expected usize"},
      {"get_app_logs", reader<LimitParams>(), "{\"limit\":18446744073709551616}",
       "invalid type: floating point `18446744073709552000.0`, expected usize"},
      {"read_project_log", reader<ProjectLogParams>(), "{}", "missing field `id`"},
      {"read_project_log", reader<ProjectLogParams>(), "[]",
       "invalid length 0, expected struct ProjectLogParams with 2 elements"},
      {"read_project_log", reader<ProjectLogParams>(), "[\"p\"]",
       "invalid length 1, expected struct ProjectLogParams with 2 elements"},
      {"read_project_log", reader<ProjectLogParams>(), "[\"p\",1,true]",
       "invalid length 3, expected fewer elements in array"},
      // a wrong kind is found before a missing member is counted
      {"read_project_log", reader<ProjectLogParams>(), "{\"limit\":true}",
       "invalid type: boolean `true`, expected usize"},
      {"save_ai_provider_configuration", reader<ProviderConfigurationParams>(), "{}", "missing field `provider`"},
      {"save_ai_provider_configuration", reader<ProviderConfigurationParams>(),
       "{\"provider\":\"qwen\",\"models\":[\"m\"],\"enabled\":true,\"sweepDelayMs\":-5}",
       "invalid value: integer `-5`, expected u64"},
      {"save_ai_provider_configuration", reader<ProviderConfigurationParams>(), "[\"qwen\",null,[\"m\"],true]",
       "invalid length 4, expected struct ProviderConfigurationParams with 5 elements"},
      {"probe_media_files", reader<PathsParams>(), "[\"a.mp4\"]",
       "invalid type: string \"a.mp4\", expected a sequence"},
      {"probe_media_files", reader<PathsParams>(), "{\"paths\":[\"a\",3]}",
       "invalid type: integer `3`, expected a string at `paths[1]`"},
      // members are met in byte order of their names: jsonMode first
      {"run_ai_provider_test", reader<ProviderTestParams>(), "{\"provider\":1,\"prompt\":2,\"jsonMode\":3}",
       "invalid type: integer `3`, expected a boolean"},
      {"diagnose_ai_provider_keys", reader<DiagnoseParams>(), "[\"gemini\"]",
       "invalid length 1, expected struct DiagnoseParams with 2 elements"},
      {"cancel_render_command", reader<JobParams>(), "[]",
       "invalid length 0, expected struct JobParams with 1 element"},
      {"send_error_report", reader<ReportParams>(), "{\"note\":null}", "invalid type: null, expected a string"},
      {"send_error_report", reader<ReportParams>(), "\"ghi chú\"",
       "invalid type: string \"ghi chú\", expected struct ReportParams"},
      {"install_tools", reader<InstallToolsParams>(), "7",
       "invalid type: integer `7`, expected struct InstallToolsParams"},
      {"record_ui_log", reader<UiLogParams>(), "{\"level\":\"info\",\"message\":\"m\"}", "missing field `area`"},
      // records that carry documents: a refusal further in than a member of
      // the params, or than the record that member holds, names the path to it
      {"create_ai_plan_command", reader<PlanParams>(), "[{\"schemaVersion\":1,\"sources\":[]},[]]",
       "invalid length 3, expected struct PlanParams with 4 elements"},
      {"create_ai_plan_command", reader<PlanParams>(), "[{\"schemaVersion\":1,\"sources\":[]},[],true]",
       "invalid length 3, expected struct PlanParams with 4 elements"},
      {"create_ai_plan_command", reader<PlanParams>(), "[{\"schemaVersion\":1,\"sources\":[]},[],\"x\"]",
       "invalid type: string \"x\", expected a boolean"},
      {"create_ai_plan_command", reader<PlanParams>(),
       "{\"analysis\":{\"schemaVersion\":1,\"sources\":[]},\"corrections\":[],\"removeSilence\":null,"
       "\"instructions\":\"\"}",
       "invalid type: null, expected a boolean"},
      {"save_project_document", reader<ProjectParams>(), "{\"project\":{},\"auto\":null}",
       "invalid type: null, expected a boolean"},
      {"save_prompt_template", reader<PromptSaveParams>(), "[\"plan\"]",
       "invalid length 1, expected struct PromptSaveParams with 2 elements"},
      {"save_prompt_template", reader<PromptSaveParams>(), "{\"kind\":\"Plan\"}",
       "unknown variant `Plan`, expected one of `correction`, `correction-script`, `plan`"},
      {"preview_correction_prompt", reader<CorrectionPreviewParams>(),
       "{\"analysis\":{\"schemaVersion\":1,\"sources\":[]},\"referenceScripts\":{\"v1\":1}}",
       "invalid type: integer `1`, expected a string at `referenceScripts[\"v1\"]`"},
      {"validate_edit_plan", reader<PlanValidationParams>(),
       "{\"plan\":{\"schemaVersion\":1,\"sources\":[],\"segments\":[],\"hooks\":[{\"sourceId\":\"a\","
       "\"segmentId\":0,\"atMs\":0,\"text\":\"x\",\"style\":\"hook\"},{\"sourceId\":\"a\",\"segmentId\":1,"
       "\"atMs\":9,\"style\":\"cta\"}]}}",
       "missing field `text` at `plan.hooks[1]`"},
      {"save_plan_document", reader<PlanSaveParams>(),
       "{\"plan\":{\"schemaVersion\":1,\"sources\":[],\"segments\":[],\"sections\":[[\"a\",0,\"5\",\"s\"]]}}",
       "invalid type: string \"5\", expected u64 at `plan.sections[0].atMs`"},
      {"render_video_command", reader<RenderParams>(),
       "{\"request\":{\"jobId\":\"j\",\"plan\":{\"schemaVersion\":1,\"sources\":[],\"segments\":[]},"
       "\"outputPath\":\"/v/o.mp4\",\"width\":\"5\",\"height\":1}}",
       "invalid type: string \"5\", expected u32 at `request.width`"},
      {"save_project_document", reader<ProjectParams>(),
       "{\"project\":{\"schemaVersion\":1,\"id\":\"p\",\"name\":\"n\",\"mode\":\"single\",\"sourcePaths\":[],"
       "\"updatedAt\":\"t\",\"plan\":{\"schemaVersion\":1,\"sources\":[],\"segments\":[{\"sourceId\":\"a\"}]}}}",
       "missing field `startMs` at `project.plan.segments[0]`"},
      {"render_video_command", reader<RenderParams>(),
       "{\"request\":{\"plan\":{\"schemaVersion\":1,\"sources\":[],\"segments\":[]},\"outputPath\":\"o\","
       "\"width\":1,\"height\":1}}",
       "missing field `jobId`"},
      {"save_end_card", reader<EndCardParams>(), "{\"card\":{\"shop\":\"x\"}}",
       "unknown field `shop`, expected one of `shopName`, `phone`, `address`, `note`, `durationMs`"},
      {"analyze_project_command", reader<AnalyzeParams>(), "{\"paths\":[],\"config\":[]}",
       "invalid length 0, expected struct AnalysisConfig with 3 elements"},
  };
  for (const auto& c : cases) {
    // Names the failing case in the output, because every case runs inside this one loop.
    SCOPED_TRACE(c.method + " " + c.params);
    // The params text must be valid JSON for the case to reach the reader at all.
    auto status = c.read(c.method, JsonValue::parse(c.params));
    // An ASSERT inside the loop returns from the whole test, so the cases after a case that is
    // wrongly accepted go unchecked.
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "Tham số của lệnh `" + c.method + "` không hợp lệ: " + c.reading_error);
  }
}

// A key given where the record expects something else is quoted by the
// reading error; the refusal hides stored keys and the shapes of keys in it
// as the logs do.
TEST(MethodParamsTest, ARefusalHidesTheKeysItQuotes) {
  // Not shaped like a key; it is hidden only because remember_secret has recorded it before the
  // refusal is built.
  const std::string stored = "QvZ8-ThamSo-3d2c1b0a99";
  remember_secret(stored);
  // Never remembered; it is hidden only for its form.
  const std::string shaped = "sk-proj-4fH8kL2mQ9xR7tV1wZ3yB6nC0dE5gJ";
  // Builds a provider configuration whose other members are valid, so that the refusal comes from
  // `keys`. That member expects a sequence, and a string given there is quoted by the reading
  // error.
  const auto configuration = [](const std::string& keys) {
    return R"({"provider":"openai","keys":)" + keys + R"(,"models":["m"],"enabled":true,"sweepDelayMs":0})";
  };
  // The first two cases show the quoted string replaced by the marker "[đã ẩn khóa]", once for a
  // shaped key and once for a stored one. In the third, the stored key sits in `provider`, which
  // reads as a string, and the error quotes only the integer 5. In the fourth, "gemini-key" is
  // neither stored nor key-shaped, so it is quoted as given.
  const std::vector<RefusalCase> cases = {
      {"save_ai_provider_configuration", reader<ProviderConfigurationParams>(), configuration("\"" + shaped + "\""),
       "invalid type: string [đã ẩn khóa] expected a sequence"},
      {"save_ai_provider_configuration", reader<ProviderConfigurationParams>(), configuration("\"" + stored + "\""),
       "invalid type: string [đã ẩn khóa] expected a sequence"},
      {"add_ai_api_key", reader<AddKeyParams>(), R"({"provider":")" + stored + R"(","apiKey":5})",
       "invalid type: integer `5`, expected a string"},
      {"save_ai_provider_configuration", reader<ProviderConfigurationParams>(), configuration("\"gemini-key\""),
       "invalid type: string \"gemini-key\", expected a sequence"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    auto status = c.read(c.method, JsonValue::parse(c.params));
    ASSERT_FALSE(status);
    // The prefix is the same as in the test above; only the quoted part of the reading error is
    // redacted.
    EXPECT_EQ(status.error(), "Tham số của lệnh `" + c.method + "` không hợp lệ: " + c.reading_error);
  }
}

// Members that LimitParams does not declare, including a nested object holding a null, cause no
// error and change nothing in the record.
TEST(MethodParamsTest, UndeclaredMembersAreSkippedWhateverTheirValue) {
  auto params = params_from_value<LimitParams>("get_app_logs",
                                               JsonValue::parse(R"({"limit":50,"projectId":"p1","x":{"y":[null]}})"));
  // Prints the refusal if the read fails, so the reason shows in the output.
  ASSERT_TRUE(params) << params.error();
  // The value is compared as unsigned, because limit reads as a usize.
  EXPECT_EQ(params->limit, 50u);
}

TEST(MethodParamsTest, DefaultedAndOptionalMembersHoldTheirDefaultsOrNone) {
  // `note` is defaulted, so an empty object and an empty array both read, each giving "".
  auto empty_report = params_from_value<ReportParams>("send_error_report", JsonValue::object());
  ASSERT_TRUE(empty_report);
  EXPECT_EQ(empty_report->note, "");
  auto array_report = params_from_value<ReportParams>("send_error_report", JsonValue::array());
  ASSERT_TRUE(array_report);
  EXPECT_EQ(array_report->note, "");

  // An optional member is none when it is absent from an object, null in an object, missing from
  // an array, or null in its array position.
  for (const char* text : {"{}", "[]", "{\"ids\":null}", "[null]"}) {
    SCOPED_TRACE(text);
    auto tools = params_from_value<InstallToolsParams>("install_tools", JsonValue::parse(text));
    ASSERT_TRUE(tools) << tools.error();
    EXPECT_FALSE(tools->ids.has_value());
  }
  // An empty array is kept apart from none: the member holds a value, and that value is empty.
  auto no_ids = params_from_value<InstallToolsParams>("install_tools", JsonValue::parse(R"({"ids":[]})"));
  ASSERT_TRUE(no_ids);
  EXPECT_EQ(no_ids->ids, std::vector<std::string>{});

  // A one-element array is refused above, so the optional second member needs its position even
  // when it is null.
  auto every_key =
      params_from_value<DiagnoseParams>("diagnose_ai_provider_keys", JsonValue::parse(R"(["gemini",null])"));
  ASSERT_TRUE(every_key) << every_key.error();
  EXPECT_FALSE(every_key->selected_key_number.has_value());
  // An empty provider name is not refused while the params are read.
  auto second_key = params_from_value<DiagnoseParams>("diagnose_ai_provider_keys",
                                                      JsonValue::parse(R"({"provider":"","selectedKeyNumber":2})"));
  ASSERT_TRUE(second_key);
  EXPECT_EQ(second_key->selected_key_number, 2u);
  EXPECT_EQ(second_key->provider, "");

  // Only `keys` is left null here; the record's other members must still be present.
  auto kept_keys = params_from_value<ProviderConfigurationParams>(
      "save_ai_provider_configuration",
      JsonValue::parse(R"({"provider":"qwen","keys":null,"models":[],"enabled":false,"sweepDelayMs":0})"));
  ASSERT_TRUE(kept_keys) << kept_keys.error();
  EXPECT_FALSE(kept_keys->keys.has_value());
}

TEST(MethodParamsTest, DocumentRecordsTakeTheirDefaults) {
  // The smallest analysis that reads: a schema version and no sources.
  const JsonValue analysis = {{"schemaVersion", 1}, {"sources", JsonValue::array()}};
  // `removeSilence` is left out, so it takes its default of true, and `instructions` is read as
  // given.
  auto plan = params_from_value<PlanParams>(
      "create_ai_plan_command",
      {{"analysis", analysis}, {"corrections", JsonValue::array()}, {"instructions", "ngắn"}});
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_TRUE(plan->remove_silence);
  EXPECT_EQ(plan->instructions, "ngắn");

  // The array form needs all four positions, as the refusals of two and three elements show; here
  // the third is false.
  auto positional = params_from_value<PlanParams>("create_ai_plan_command",
                                                  JsonValue::array({analysis, JsonValue::array(), false, ""}));
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_FALSE(positional->remove_silence);

  // `auto` is left out, so `automatic` defaults to false. The extra `projectId` is skipped, and
  // the text "multi" is read as ProjectMode::multi.
  auto project = params_from_value<ProjectParams>("save_project_document", {{"project",
                                                                             {{"schemaVersion", 1},
                                                                              {"id", "p1"},
                                                                              {"name", "Dự án"},
                                                                              {"mode", "multi"},
                                                                              {"sourcePaths", JsonValue::array()},
                                                                              {"updatedAt", "t"}}},
                                                                            {"projectId", "khác"}});
  ASSERT_TRUE(project) << project.error();
  EXPECT_FALSE(project->automatic);
  EXPECT_EQ(project->project.mode, ProjectMode::multi);

  // The spelling "correction-script" maps to PromptKind::correction_script, and a null text gives
  // none.
  auto reset =
      params_from_value<PromptSaveParams>("save_prompt_template", JsonValue::array({"correction-script", nullptr}));
  ASSERT_TRUE(reset) << reset.error();
  EXPECT_EQ(reset->kind, PromptKind::correction_script);
  EXPECT_FALSE(reset->text.has_value());
}

// In the array form, values are matched to members in the order the record declares them, unlike
// the name order met in the object form. A single array member must therefore be wrapped in an
// outer array; the unwrapped form is refused above.
TEST(MethodParamsTest, ArrayFormReadsMembersInDeclarationOrder) {
  auto paths = params_from_value<PathsParams>("probe_media_files", JsonValue::parse(R"([["a.mp4","b.mp4"]])"));
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(paths->paths, (std::vector<std::string>{"a.mp4", "b.mp4"}));

  auto test =
      params_from_value<ProviderTestParams>("run_ai_provider_test", JsonValue::parse(R"(["claude","xin chào",true])"));
  ASSERT_TRUE(test) << test.error();
  EXPECT_EQ(test->provider, "claude");
  EXPECT_EQ(test->prompt, "xin chào");
  EXPECT_TRUE(test->json_mode);
}

}  // namespace
}  // namespace clipmora::testing
