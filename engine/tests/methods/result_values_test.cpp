// The JSON shape of method results: every member written, absent values as
// null, members sorted on the wire.

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "ai/ai_views.h"
#include "components/setup_status.h"
#include "formats/analysis_records.h"
#include "formats/end_card.h"
#include "json/json_wire_writer.h"
#include "formats/media_source.h"
#include "formats/project_document.h"
#include "methods/result_encoding.h"
#include "plans/plan_validation.h"
#include "render/render_result.h"
#include "render/sound_effect_catalogue.h"
#include "storage/app_log.h"
#include "storage/project_list.h"
#include "storage/storage_settings.h"
#include "transcripts/transcript_export.h"

namespace clipmora::testing {
namespace {

// Checks that encode_result turns each engine record into JSON in which every member appears,
// absent optionals and non-finite numbers are null, and keys come out sorted once write_wire_json
// writes them. The two wire overloads let every expectation compare plain text. A successful
// Result is written out, and a failed one yields its error message, so an encoding failure shows
// as a mismatch against the expected JSON rather than a crash. The last test covers
// guarded_result, which turns an exception thrown while building a value into such a failed
// Result.
std::string wire(const JsonValue& value) { return write_wire_json(value); }
std::string wire(const Result<JsonValue>& value) { return value ? write_wire_json(*value) : value.error(); }

// Comparing whole strings checks the member set, the values and the key order at once.
TEST(ResultValuesTest, RecordsGoOutWithEveryMemberInSortedOrder) {
  EXPECT_EQ(wire(encode_result(StoragePaths{"/r", "/r/projects", "/r/analysis-cache", "/r/logs", true})),
            R"({"cacheDirectory":"/r/analysis-cache","custom":true,"logsDirectory":"/r/logs",)"
            R"("projectsDirectory":"/r/projects","rootDirectory":"/r"})");
  EXPECT_EQ(wire(encode_result(RenderResult{"/o.mp4", 61000, 1024, "cpu"})),
            R"({"decoder":"cpu","durationMs":61000,"outputPath":"/o.mp4","sizeBytes":1024})");
  // The record is built from {true, false, true}, yet the single false lands on ffprobeAvailable,
  // the last key. The order of the fields and the order on the wire need not match.
  EXPECT_EQ(wire(encode_result(ToolStatus{true, false, true})),
            R"({"aiConfigured":true,"ffmpegAvailable":true,"ffprobeAvailable":false})");
  // The missing model of the second key becomes an explicit "model":null rather than a dropped
  // member. Non-ASCII text is written as raw UTF-8 and is not escaped.
  EXPECT_EQ(wire(encode_result(KeyDiagnosisReport{
                3, {{1, "k1", "gemini-2.5-flash", "working", "Thành công"}, {2, "k2", std::nullopt, "error", "401"}}})),
            R"({"keyCount":3,"results":[)"
            R"({"keyId":"k1","keyNumber":1,"model":"gemini-2.5-flash","reason":"Thành công","status":"working"},)"
            R"({"keyId":"k2","keyNumber":2,"model":null,"reason":"401","status":"error"}]})");
  // A segmentIndex of std::nullopt and one of 0 stay distinct: null for the first, 0 for the
  // second.
  EXPECT_EQ(wire(encode_result(std::vector<PlanIssue>{{"SOURCE_NOT_FOUND", "Thiếu video.", std::nullopt}, {"EMPTY", "Rỗng.", 0}})),
            R"([{"code":"SOURCE_NOT_FOUND","message":"Thiếu video.","segmentIndex":null},)"
            R"({"code":"EMPTY","message":"Rỗng.","segmentIndex":0}])");
  // An empty vector still encodes as an empty array, not as null.
  EXPECT_EQ(wire(encode_result(std::vector<PlanIssue>{})), "[]");
}

TEST(ResultValuesTest, SoundPreviewKeepsNegativeOffsetsAndWritesNonFiniteVolumesAsNull) {
  // JSON has no infinity or NaN, so both non-finite volumes are written as null. The offset -500
  // keeps its sign, and a maxMs of 0 stays 0, distinct from the absent maxMs.
  EXPECT_EQ(wire(encode_result(std::vector<SoundPreview>{{"data:audio/mpeg;base64,AA==", -500, 1.4, std::nullopt},
                                      {"data:,", 0, std::numeric_limits<double>::infinity(), 800},
                                      {"data:,", 7, std::numeric_limits<double>::quiet_NaN(), 0}})),
            R"([{"dataUrl":"data:audio/mpeg;base64,AA==","maxMs":null,"offsetMs":-500,"volume":1.4},)"
            R"({"dataUrl":"data:,","maxMs":800,"offsetMs":0,"volume":null},)"
            R"({"dataUrl":"data:,","maxMs":0,"offsetMs":7,"volume":null}])");
}

TEST(ResultValuesTest, NestedRecordsAreBuiltTheSameWay) {
  // Members left unset keep their defaults, which here encode as aiConfigured false and toolsReady
  // false.
  SetupStatus setup;
  setup.tools.push_back({"ffmpeg", "Bộ xử lý video FFmpeg", false, "missing", std::nullopt, "7.1", 90, true});
  setup.speech_model = {"large-v3-turbo", true, std::nullopt};
  setup.server_reachable = true;
  // The nested speechModel object and the tools array are sorted at their own level too, and the
  // absent installedVersion and sizeBytes appear as null.
  EXPECT_EQ(wire(encode_result(setup)),
            R"({"aiConfigured":false,"serverReachable":true,"speechModel":{"model":"large-v3-turbo","ready":true,)"
            R"("sizeBytes":null},"tools":[{"id":"ffmpeg","installedVersion":null,"label":"Bộ xử lý video FFmpeg",)"
            R"("latestVersion":"7.1","ready":false,"sizeBytes":90,"source":"missing","updateAvailable":true}],)"
            R"("toolsReady":false})");

  AiSettingsView view{"gemini",
                      {{"gemini", "Gemini", "m1", {"m1", "m2"}, true, 500, "https://e", {{"k1", "AIza…x", 4, false}}}}};
  EXPECT_EQ(wire(encode_result(view)),
            R"({"defaultProvider":"gemini","providers":[{"enabled":true,"endpoint":"https://e","id":"gemini",)"
            R"("keys":[{"id":"k1","isRateLimited":false,"masked":"AIza…x","usageCount":4}],"label":"Gemini",)"
            R"("model":"m1","models":["m1","m2"],"sweepDelayMs":500}]})");

  TranscriptExportSummary summary{
      "/x", "/x/manifest.json", {{"s1", "a.mp4", "/x/a.json", "/x/a.srt", "/x/a.txt", 2, 9}}, 1, 2, 9};
  EXPECT_EQ(wire(encode_result(summary)),
            R"({"directory":"/x","files":[{"jsonPath":"/x/a.json","segmentCount":2,"sourceId":"s1",)"
            R"("sourceName":"a.mp4","srtPath":"/x/a.srt","textPath":"/x/a.txt","wordCount":9}],)"
            R"("manifestPath":"/x/manifest.json","segmentCount":2,"sourceCount":1,"wordCount":9})");

  // The 13-digit millisecond timestamp is written as a plain integer, not in exponent form.
  EXPECT_EQ(wire(encode_result(std::vector<AppLogEntry>{{1700000000000, "info", "ứng dụng", "Đã mở."}})),
            R"([{"area":"ứng dụng","level":"info","message":"Đã mở.","timestampMs":1700000000000}])");
}

// Only four fields of a default ProjectDocument are set. The expected text shows what every unset
// member encodes to: empty arrays, an empty referenceScripts object, null for absent optionals,
// fixed texts for mode and cutMode, and removeSilence true.
TEST(ResultValuesTest, AProjectWithoutPlanOrAnalysesAnswersAllNineteenMembers) {
  ProjectDocument document;
  document.schema_version = 1;
  document.id = "p1";
  document.name = "Dự án";
  document.updated_at = "2026-01-01T00:00:00Z";
  EXPECT_EQ(wire(encode_result(document)),
            R"({"analysis":null,"corrections":[],"cutMode":"keep-speech","exports":[],"id":"p1","mode":"single",)"
            R"("name":"Dự án","plan":null,"planPrompt":null,"planningInstructions":"","referenceScripts":{},)"
            R"("removeSilence":true,"renderAnalysis":null,"schemaVersion":1,"sourcePaths":[],"sources":[],)"
            R"("transcriptReviewed":false,"updatedAt":"2026-01-01T00:00:00Z","whisperModel":null})");
}

TEST(ResultValuesTest, DocumentRecordsKeepTheirValueForm) {
  // The NaN frame rate goes out as null, just like the absent audio codec.
  MediaSource source{
      "0123456789abcdef", "/v/a.mp4", "a.mp4", 1500, 1080, 1920, std::numeric_limits<double>::quiet_NaN(), "h264",
      std::nullopt,       false,      99};
  EXPECT_EQ(wire(encode_result(std::vector<MediaSource>{source})),
            R"([{"audioCodec":null,"durationMs":1500,"frameRate":null,"hasAudio":false,"height":1920,)"
            R"("id":"0123456789abcdef","name":"a.mp4","path":"/v/a.mp4","sizeBytes":99,"videoCodec":"h264",)"
            R"("width":1080}])");
  // An analysis without sources still writes its sources member, as an empty array.
  EXPECT_EQ(wire(encode_result(ProjectAnalysis{1, {}})), R"({"schemaVersion":1,"sources":[]})");
  EXPECT_EQ(wire(encode_result(EndCard{"Shop", "090", "Hà Nội", "", 3000})),
            R"({"address":"Hà Nội","durationMs":3000,"note":"","phone":"090","shopName":"Shop"})");
}

TEST(ResultValuesTest, PromptKindsAndProjectModesGoOutAsTheirTexts) {
  // Enum values are written as hyphenated texts, so PromptKind::correction_script becomes
  // "correction-script".
  EXPECT_EQ(wire(encode_result(std::vector<PromptTemplateView>{{PromptKind::correction_script, "Sửa", "a", "b", true}})),
            R"([{"custom":true,"defaultText":"b","kind":"correction-script","text":"a","title":"Sửa"}])");
  // A section's editable member holds an optional PromptKind: PromptKind::plan is written as
  // "plan" and std::nullopt as null.
  PromptPreview preview{{{"Lời dặn", "x", PromptKind::plan}, {"Dữ liệu", "y", std::nullopt}},
                        {{"transcript-chot.json", "application/json", "{}", std::nullopt}},
                        {"thu-vien-am.json"},
                        std::nullopt,
                        "xy"};
  EXPECT_EQ(wire(encode_result(preview)),
            R"({"attachments":["thu-vien-am.json"],"files":[{"content":"{}","mimeType":"application/json",)"
            R"("name":"transcript-chot.json","path":null}],"fullText":"xy","note":null,"sections":[)"
            R"({"editable":"plan","text":"x","title":"Lời dặn"},{"editable":null,"text":"y","title":"Dữ liệu"}]})");
  EXPECT_EQ(wire(encode_result(std::vector<ProjectListItem>{{"p1", "A", ProjectMode::batch, 2, 3000, true, 1, "render", "/d", "t"}})),
            R"([{"directory":"/d","durationMs":3000,"exportCount":1,"hasPlan":true,"id":"p1","mode":"batch",)"
            R"("name":"A","sourceCount":2,"stage":"render","updatedAt":"t"}])");
  EXPECT_EQ(wire(encode_result(std::vector<ProjectListItem>{})), "[]");
}

TEST(ResultValuesTest, AGuardedBuilderThatFaultsAnswersTheEncodingMessage) {
  // guarded_result catches what the builder throws and fails with a fixed prefix followed by the
  // exception's what() text.
  auto result = guarded_result([]() -> JsonValue { throw std::length_error("quá lớn"); });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Không mã hóa được kết quả: quá lớn");
  // A nested value of the wrong kind faults inside the JSON library the same way.
  auto misuse = guarded_result([] {
    JsonValue text = "văn bản";
    // Calling push_back on a string value throws inside the JSON library. Only the prefix is
    // checked, because the rest of the message comes from the library.
    text.push_back(1);
    return text;
  });
  ASSERT_FALSE(misuse);
  // rfind with start position 0 returns 0 only when the message begins with the prefix.
  EXPECT_EQ(misuse.error().rfind("Không mã hóa được kết quả: ", 0), 0u);
}

}  // namespace
}  // namespace clipmora::testing
