// The JSON shape of method results: every member written, absent values as
// null, members sorted on the wire.

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "formats/json_wire_writer.h"
#include "rpc/result_encoding.h"
#include "rpc/result_values.h"

namespace clipmora::testing {
namespace {

std::string wire(const JsonValue& value) { return write_wire_json(value); }
std::string wire(const EngineResult<JsonValue>& value) { return value ? write_wire_json(*value) : value.error(); }

TEST(ResultValuesTest, RecordsGoOutWithEveryMemberInSortedOrder) {
  EXPECT_EQ(wire(storage_paths_value(StoragePaths{"/r", "/r/projects", "/r/analysis-cache", "/r/logs", true})),
            R"({"cacheDirectory":"/r/analysis-cache","custom":true,"logsDirectory":"/r/logs",)"
            R"("projectsDirectory":"/r/projects","rootDirectory":"/r"})");
  EXPECT_EQ(wire(render_result_value(RenderResult{"/o.mp4", 61000, 1024, "cpu"})),
            R"({"decoder":"cpu","durationMs":61000,"outputPath":"/o.mp4","sizeBytes":1024})");
  EXPECT_EQ(wire(tool_status_value(ToolStatus{true, false, true})),
            R"({"aiConfigured":true,"ffmpegAvailable":true,"ffprobeAvailable":false})");
  EXPECT_EQ(wire(key_diagnosis_value(KeyDiagnosisReport{
                3, {{1, "k1", "gemini-2.5-flash", "working", "Thành công"}, {2, "k2", std::nullopt, "error", "401"}}})),
            R"({"keyCount":3,"results":[)"
            R"({"keyId":"k1","keyNumber":1,"model":"gemini-2.5-flash","reason":"Thành công","status":"working"},)"
            R"({"keyId":"k2","keyNumber":2,"model":null,"reason":"401","status":"error"}]})");
  EXPECT_EQ(wire(plan_issues_value({{"SOURCE_NOT_FOUND", "Thiếu video.", std::nullopt}, {"EMPTY", "Rỗng.", 0}})),
            R"([{"code":"SOURCE_NOT_FOUND","message":"Thiếu video.","segmentIndex":null},)"
            R"({"code":"EMPTY","message":"Rỗng.","segmentIndex":0}])");
  EXPECT_EQ(wire(plan_issues_value({})), "[]");
}

TEST(ResultValuesTest, SoundPreviewKeepsNegativeOffsetsAndWritesNonFiniteVolumesAsNull) {
  EXPECT_EQ(wire(sound_preview_value({{"data:audio/mpeg;base64,AA==", -500, 1.4, std::nullopt},
                                      {"data:,", 0, std::numeric_limits<double>::infinity(), 800},
                                      {"data:,", 7, std::numeric_limits<double>::quiet_NaN(), 0}})),
            R"([{"dataUrl":"data:audio/mpeg;base64,AA==","maxMs":null,"offsetMs":-500,"volume":1.4},)"
            R"({"dataUrl":"data:,","maxMs":800,"offsetMs":0,"volume":null},)"
            R"({"dataUrl":"data:,","maxMs":0,"offsetMs":7,"volume":null}])");
}

TEST(ResultValuesTest, NestedRecordsAreBuiltTheSameWay) {
  SetupStatus setup;
  setup.tools.push_back({"ffmpeg", "Bộ xử lý video FFmpeg", false, "missing", std::nullopt, "7.1", 90, true});
  setup.speech_model = {"large-v3-turbo", true, std::nullopt};
  setup.server_reachable = true;
  EXPECT_EQ(wire(setup_status_value(setup)),
            R"({"aiConfigured":false,"serverReachable":true,"speechModel":{"model":"large-v3-turbo","ready":true,)"
            R"("sizeBytes":null},"tools":[{"id":"ffmpeg","installedVersion":null,"label":"Bộ xử lý video FFmpeg",)"
            R"("latestVersion":"7.1","ready":false,"sizeBytes":90,"source":"missing","updateAvailable":true}],)"
            R"("toolsReady":false})");

  AiSettingsView view{"gemini", {{"gemini", "Gemini", "m1", {"m1", "m2"}, true, 500, "https://e", {{"k1", "AIza…x", 4, false}}}}};
  EXPECT_EQ(wire(ai_settings_view_value(view)),
            R"({"defaultProvider":"gemini","providers":[{"enabled":true,"endpoint":"https://e","id":"gemini",)"
            R"("keys":[{"id":"k1","isRateLimited":false,"masked":"AIza…x","usageCount":4}],"label":"Gemini",)"
            R"("model":"m1","models":["m1","m2"],"sweepDelayMs":500}]})");

  TranscriptExportSummary summary{"/x", "/x/manifest.json", {{"s1", "a.mp4", "/x/a.json", "/x/a.srt", "/x/a.txt", 2, 9}},
                                  1, 2, 9};
  EXPECT_EQ(wire(transcript_export_value(summary)),
            R"({"directory":"/x","files":[{"jsonPath":"/x/a.json","segmentCount":2,"sourceId":"s1",)"
            R"("sourceName":"a.mp4","srtPath":"/x/a.srt","textPath":"/x/a.txt","wordCount":9}],)"
            R"("manifestPath":"/x/manifest.json","segmentCount":2,"sourceCount":1,"wordCount":9})");

  EXPECT_EQ(wire(log_entries_value({{1700000000000, "info", "ứng dụng", "Đã mở."}})),
            R"([{"area":"ứng dụng","level":"info","message":"Đã mở.","timestampMs":1700000000000}])");
}

TEST(ResultValuesTest, AGuardedBuilderThatFaultsAnswersTheEncodingMessage) {
  auto result = guarded_result([]() -> JsonValue { throw std::length_error("quá lớn"); });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Không mã hóa được kết quả: quá lớn");
  // A nested value of the wrong kind faults inside the JSON library the same way.
  auto misuse = guarded_result([] {
    JsonValue text = "văn bản";
    text.push_back(1);
    return text;
  });
  ASSERT_FALSE(misuse);
  EXPECT_EQ(misuse.error().rfind("Không mã hóa được kết quả: ", 0), 0u);
}

}  // namespace
}  // namespace clipmora::testing
