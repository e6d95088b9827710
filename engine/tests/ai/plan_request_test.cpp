// What edit planning sends, and its preview: the prompt sections, the
// transcript files of the videos and the sound library.

#include "ai/plan_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ai/support/ai_fixtures.h"
#include "ai/support/correction_fixtures.h"
#include "formats/transcript_file.h"
#include "support/project_fixtures.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::SizeIs;

// The fixed request for the answer, 417 bytes.
const std::string kOutputRequest =
    R"(Output: trả về đúng cấu trúc ke-hoach.json: {"sections":[{"video":"tên thư mục video","sentence":8,"sound":"mã âm","label":"tên ý"}],"hooks":[{"video":"tên thư mục video","sentence":4,"phrase":"đoạn nguyên văn trong câu","text":"chữ to","style":"highlight","sound":"mã âm"}],"keywords":["cụm từ"]}. "video" là tên thư mục video trong đường dẫn tệp transcript-chot.json.)";

// The corrections of every sentence, each text made by `rewrite`.
std::vector<AiCorrectedTranscript> corrections_of(const ProjectAnalysis& analysis,
                                                  const std::function<std::string(const std::string&)>& rewrite) {
  // Corrections come out in video order, then segment order, one per transcript segment. That
  // order is what lets a test call pop_back to drop the correction of the last sentence and leave
  // the set incomplete.
  std::vector<AiCorrectedTranscript> corrections;
  for (const auto& video : analysis.sources) {
    for (const auto& segment : video.analysis.transcript.segments) {
      const std::string text = rewrite(segment.text);
      // The rewritten text fills both text fields. The changed flag is true only when rewrite
      // altered the sentence, so the identity rewrite marks every correction as unchanged. The
      // remaining fields are fixed at false, 1.0 and an empty string.
      corrections.push_back({video.source.id, segment.id, segment.start_ms, segment.end_ms, segment.text, text, text,
                             text != segment.text, false, 1.0, ""});
    }
  }
  return corrections;
}

TEST(PlanPrompt, HasThePlanningTextTheTrimmedInstructionsAndTheFixedOutputRequest) {
  // Pins the constant itself, so an accidental edit to kOutputRequest fails here instead of
  // showing up as a confusing mismatch in the joined text below.
  ASSERT_EQ(kOutputRequest.size(), 417u);
  // Instructions made only of whitespace trim to nothing, so no instructions section is added and
  // the prompt keeps just two sections: the planning text and the fixed request.
  const auto plain = build_plan_prompt({}, " \t\n ");
  ASSERT_THAT(plain, SizeIs(2));
  EXPECT_EQ(plain[0].title, "Prompt lên kế hoạch");
  // Only the planning section carries an editable kind. The fixed output request has none, which
  // is how a preview can tell which text the user may change.
  EXPECT_EQ(plain[0].editable, PromptKind::plan);
  EXPECT_EQ(plain[1].title, "Yêu cầu đầu ra (cố định)");
  EXPECT_EQ(plain[1].editable, std::nullopt);
  // Sections are joined with a blank line between them. With no saved text, the built-in planning
  // prompt fills the first section.
  EXPECT_EQ(join_prompt_sections(plain), std::string(default_prompt_text(PromptKind::plan)) + "\n\n" + kOutputRequest);

  // A saved plan text replaces the built-in one. The instructions are trimmed at both ends and get
  // their own middle section, which has a fixed label in front and no editable kind.
  const auto instructed = build_plan_prompt({{PromptKind::plan, "Lập kế hoạch."}}, "  Cắt gọn, vui.\n");
  ASSERT_THAT(instructed, SizeIs(3));
  EXPECT_EQ(instructed[1].title, "Yêu cầu thêm của dự án");
  EXPECT_EQ(instructed[1].editable, std::nullopt);
  EXPECT_EQ(join_prompt_sections(instructed),
            "Lập kế hoạch.\n\nYêu cầu thêm của người dùng: Cắt gọn, vui.\n\n" + kOutputRequest);

  // An empty saved text still overrides the built-in prompt and keeps its section. The join skips
  // that empty text, so the result is the output request alone, with no leading blank line.
  const auto emptied = build_plan_prompt({{PromptKind::plan, ""}}, "");
  ASSERT_THAT(emptied, SizeIs(2)) << "an empty saved text keeps its section";
  EXPECT_EQ(join_prompt_sections(emptied), kOutputRequest);
}

TEST(PlanRequest, SendsEachVideosTranscriptThenTheSoundLibraryThenThePrompt) {
  AiTestFolders folders;
  // The second video has no sentences, so its transcript file still appears, with an empty
  // sentences array.
  const auto analysis = analysis_of({sample_analyzed_source("aaaaaaaa11", "Máy 1.mp4", {"xin chào"}),
                                     sample_analyzed_source("bbbbbbbb22", "b.mp4", {})});
  auto request = build_plan_request(folders.directories(), analysis.sources, "", {});
  ASSERT_TRUE(request) << request.error();
  const ContentParts& parts = request->parts;
  ASSERT_THAT(parts, SizeIs(4));
  // The folder under videos/ is the file stem plus a dash plus the first eight characters of the
  // source id. For example, "Máy 1.mp4" with id "aaaaaaaa11" becomes "Máy 1-aaaaaaaa", keeping the
  // space and diacritics. The content uses a two-space indent and has no trailing newline.
  EXPECT_EQ(parts[0], JsonValue({{"type", "text_file"},
                                 {"text_file",
                                  {{"name", "videos/Máy 1-aaaaaaaa/transcript-chot.json"},
                                   {"mimeType", "application/json"},
                                   {"content", "{\n  \"sentences\": [\n    {\n      \"id\": 0,\n      \"startMs\": 0,\n"
                                               "      \"endMs\": 1000,\n      \"text\": \"xin chào\"\n    }\n  ]\n}"}}}}));
  EXPECT_EQ(parts[1]["text_file"]["name"], "videos/b-bbbbbbbb/transcript-chot.json");
  EXPECT_EQ(parts[1]["text_file"]["content"], "{\n  \"sentences\": []\n}");
  EXPECT_EQ(parts[2]["text_file"]["name"], "thu-vien-am-thanh.json");
  EXPECT_EQ(parts[2]["text_file"]["mimeType"], "application/json");
  const std::string library = parts[2]["text_file"]["content"];
  // The first member is description because members are sorted by name: description, durationMs,
  // id, useFor.
  EXPECT_TRUE(library.starts_with("{\n  \"sounds\": [\n    {\n      \"description\": \"Vút nhẹ, êm, khoảng 1 giây."))
      << "members sorted by name, two-space indent:\n" << library;
  EXPECT_FALSE(library.ends_with("\n"));
  const auto sounds = JsonValue::parse(library)["sounds"];
  // The library holds twelve sounds. Only entry 9 is compared in full, to check field names and
  // value types.
  ASSERT_THAT(sounds, SizeIs(12));
  EXPECT_EQ(sounds[9], JsonValue({{"id", "lap-lanh"},
                                  {"description", "Lấp lánh nhẹ, 1,3 giây. Hợp điểm nhấn nhỏ, tính năng hay."},
                                  {"useFor", {"chuyen-y", "chu-to"}},
                                  {"durationMs", 1300}}));
  // The last part is the prompt as plain text, identical to prompt_text, so the files always come
  // before the instructions.
  EXPECT_EQ(parts[3], JsonValue({{"type", "text"}, {"text", request->prompt_text}}));
  // Building a request only reads data and creates no project folder.
  EXPECT_FALSE(std::filesystem::exists(folders.data() / "projects")) << "no folder is made for a request";
}

class PlanPreviewTest : public ::testing::Test {
 protected:
  AiTestFolders folders_;
  // One video with two sentences, so removing the last correction leaves exactly the second
  // sentence uncorrected.
  ProjectAnalysis analysis_ = analysis_of({sample_analyzed_source("aaaaaaaa11", "a.mp4", {"xin chao", "gia tot"})});
};

TEST_F(PlanPreviewTest, ShowsTheCorrectedTextsAndWritesTheFinalTranscriptOfAProject) {
  const auto corrections = corrections_of(analysis_, [](const std::string& text) { return text + "!"; });
  // With a project name, the preview writes the final transcript under
  // projects/<name>/videos/<video folder> and reports that path.
  auto preview = build_plan_prompt_preview(folders_.directories(), "du-an", analysis_, corrections, "  ngắn thôi ");
  ASSERT_TRUE(preview) << preview.error();
  // There is no note because every sentence has a correction, so the shown texts are the corrected
  // ones.
  EXPECT_EQ(preview->note, std::nullopt);
  ASSERT_THAT(preview->sections, SizeIs(3));
  EXPECT_EQ(preview->sections[1].text, "Yêu cầu thêm của người dùng: ngắn thôi");
  EXPECT_TRUE(preview->attachments.empty());
  ASSERT_THAT(preview->files, SizeIs(2));
  const auto folder = folders_.data() / "projects" / "du-an" / "videos" / "a-aaaaaaaa";
  EXPECT_EQ(preview->files[0].path, (folder / "transcript-chot.json").string());
  // The second file has no path; only the transcript is written into the project.
  EXPECT_EQ(preview->files[1].path, std::nullopt);
  const auto shown = read_json_text<TranscriptFile>(preview->files[0].content);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->sentences[1].text, "gia tot!");
  // The file on disk matches the shown content byte for byte.
  EXPECT_EQ(file_text(folder / "transcript-chot.json"), preview->files[0].content);
  EXPECT_EQ(preview->full_text, join_prompt_sections(preview->sections));
}

TEST_F(PlanPreviewTest, ShowsTheRecognisedTextsWithANoteWhileTheCorrectionsAreIncomplete) {
  auto corrections = corrections_of(analysis_, [](const std::string& text) { return text + "!"; });
  // Dropping one correction makes the set incomplete.
  corrections.pop_back();
  auto preview = build_plan_prompt_preview(folders_.directories(), "du-an", analysis_, corrections, "");
  ASSERT_TRUE(preview) << preview.error();
  // An incomplete set switches the preview to the recognised texts and adds a note that the real
  // request will use the corrected ones.
  EXPECT_EQ(preview->note,
            "Lời thoại chưa sửa lỗi xong: tệp đang xem là lời Whisper gốc, lúc gửi thật sẽ là lời đã sửa.");
  EXPECT_EQ(read_json_text<TranscriptFile>(preview->files[0].content)->sentences[1].text, "gia tot");
  const auto folder = folders_.data() / "projects" / "du-an" / "videos" / "a-aaaaaaaa";
  // The video folder is still created, but the final transcript is not written, so no
  // half-corrected file lands on disk.
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_FALSE(std::filesystem::exists(folder / "transcript-chot.json"));
}

TEST_F(PlanPreviewTest, WithoutAProjectGivesNoPathAndMakesNoFolder) {
  // Without a project name, the preview neither writes nor reports a path and creates no projects
  // folder.
  auto preview = build_plan_prompt_preview(folders_.directories(), std::nullopt, analysis_,
                                           corrections_of(analysis_, [](const std::string& t) { return t; }), "");
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_EQ(preview->files[0].path, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(folders_.data() / "projects"));
  AnalyzedSource unfinished = analysis_.sources[0];
  unfinished.analysis.transcript_completed = false;
  // An analysis with no sources is rejected before anything else is checked.
  EXPECT_EQ(build_plan_prompt_preview(folders_.directories(), std::nullopt, analysis_of({}), {}, "").error(),
            "Chưa có dữ liệu phân tích video.");
  // A source whose transcription is not completed is rejected with its own message.
  EXPECT_EQ(build_plan_prompt_preview(folders_.directories(), std::nullopt, analysis_of({unfinished}), {}, "").error(),
            "Cần hoàn tất tách lời thoại trước.");
}

}  // namespace
}  // namespace clipmora::testing
