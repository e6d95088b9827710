// A correction group's files and prompt, the reading of the model's
// corrected transcript, and the preview of a run's first request.

#include "ai/correction_prompt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "ai/support/ai_fixtures.h"
#include "ai/support/correction_fixtures.h"
#include "support/project_fixtures.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::SizeIs;

// Each case pairs a sentence count with the expected group sizes, so 450 gives 200, 200 and 50,
// and 0 gives no groups at all.
TEST(CorrectionGroups, HoldAtMostTwoHundredSentencesInOrder) {
  const std::pair<std::size_t, std::vector<std::size_t>> cases[] = {
      {0, {}}, {1, {1}}, {200, {200}}, {201, {200, 1}}, {450, {200, 200, 50}}};
  for (const auto& [count, sizes] : cases) {
    const auto groups = split_into_batches(count);
    std::vector<std::size_t> seen_sizes;
    // next carries on across groups, so each group must start where the previous one stopped, with
    // indices counting up from 0.
    std::size_t next = 0;
    for (const auto& group : groups) {
      seen_sizes.push_back(group.size());
      for (const std::size_t index : group) EXPECT_EQ(index, next++);
    }
    EXPECT_EQ(seen_sizes, sizes) << count;
  }
}

TEST(CorrectionGroups, SendTheSentencesAsTranscriptJsonAndTheScriptAsKichBan) {
  const AnalyzedSource video = sample_analyzed_source("v1", "a.mp4", {"xin chào", "giá tốt"});
  // Indices past the end of the sentence list are skipped, so of {1, 7} only sentence 1 survives.
  const auto sentences = correction_group_sentences(video, {1, 7});  // 7 is past the list
  ASSERT_THAT(sentences, SizeIs(1));

  const auto plain = correction_group_attachments(sentences, std::nullopt, std::nullopt);
  ASSERT_THAT(plain, SizeIs(1));
  EXPECT_EQ(plain[0].name, "transcript.json");
  EXPECT_EQ(plain[0].mime_type, "application/json");
  // The JSON is pretty-printed with a two-space indent; the id is the sentence index 1, and the
  // fixture places that sentence at 2000–3000 ms.
  EXPECT_EQ(plain[0].content,
            "{\n  \"sentences\": [\n    {\n      \"id\": 1,\n      \"startMs\": 2000,\n      \"endMs\": 3000,\n"
            "      \"text\": \"giá tốt\"\n    }\n  ]\n}");
  // With no folder given, an attachment has no path.
  EXPECT_EQ(plain[0].path, std::nullopt);

  // A script adds a second attachment, kich-ban.txt, and a folder gives each attachment a path
  // under that folder.
  const auto scripted = correction_group_attachments(sentences, "Kịch bản", std::filesystem::path("/p/videos/a"));
  ASSERT_THAT(scripted, SizeIs(2));
  EXPECT_EQ(scripted[1].name, "kich-ban.txt");
  EXPECT_EQ(scripted[1].mime_type, "text/plain");
  EXPECT_EQ(scripted[1].content, "Kịch bản");
  EXPECT_EQ(scripted[0].path, "/p/videos/a/transcript.json");
  EXPECT_EQ(scripted[1].path, "/p/videos/a/kich-ban.txt");
}

TEST(CorrectionPrompt, UsesTheSavedTextOfTheKindAndTheFixedOutputRequest) {
  // Only the correction_script kind is saved, so the plain build below has to fall back to the
  // default text of the correction kind.
  const SavedPrompts saved = {{PromptKind::correction_script, "Sửa theo kịch bản."}};
  const auto plain = build_correction_prompt(saved, false);
  ASSERT_THAT(plain, SizeIs(2));
  EXPECT_EQ(plain[0].title, "Prompt sửa chính tả");
  EXPECT_EQ(plain[0].editable, PromptKind::correction);
  EXPECT_EQ(plain[0].text, default_prompt_text(PromptKind::correction));
  EXPECT_EQ(plain[1].title, "Yêu cầu đầu ra (cố định)");
  EXPECT_EQ(plain[1].text, "Output: trả lại đúng với cấu trúc file transcript.json.");
  // A null editable marks the fixed output section, which the user cannot change.
  EXPECT_EQ(plain[1].editable, std::nullopt);

  const auto scripted = build_correction_prompt(saved, true);
  EXPECT_EQ(scripted[0].editable, PromptKind::correction_script);
  // Sections are joined with a blank line between them, and the saved script-kind text is used.
  EXPECT_EQ(join_prompt_sections(scripted),
            "Sửa theo kịch bản.\n\nOutput: trả lại đúng với cấu trúc file transcript.json.");
}

TEST(CorrectionReply, IsReadIntoOneCorrectedSentencePerSentenceOfTheGroup) {
  const AnalyzedSource video = sample_analyzed_source("v1", "a.mp4", {"xin chao", "gia tot", "cam on"});
  const CorrectionGroup group = {0, 1, 2};
  struct Case {
    std::string reply;
    // An empty corrected list marks a reply that must be refused; error is then compared only as a
    // prefix of the returned error.
    std::vector<std::string> corrected;  // empty: refused
    std::string error;
  };
  const Case cases[] = {
      {R"({"sentences":[{"id":0,"text":"Xin chào"},{"id":1,"text":"Giá tốt"},{"id":2,"text":"Cảm ơn"}]})",
       {"Xin chào", "Giá tốt", "Cảm ơn"}},
      {"\n ```json\n\n{\"sentences\":[{\"id\":1,\"startMs\":5,\"text\":\"Giá tốt\"}]}\n```\n",
       {"xin chao", "Giá tốt", "cam on"}},
      {R"([{"id":2,"text":"  Cảm   ơn\tbạn "}])", {"xin chao", "gia tot", "Cảm ơn bạn"}},
      {"```JSON\n{\"sentences\":[]}\n```", {}, "Mô hình trả transcript.json không đúng cấu trúc: "},
      {R"({"cau":[]})", {}, "Mô hình trả transcript.json không đúng cấu trúc: "},
      {R"({"sentences":[{"id":9,"text":"lạ"}]})", {}, "Mô hình trả câu 9 không có trong transcript.json."},
      {R"({"sentences":[{"id":1,"text":"   "}]})", {}, "Mô hình trả câu 1 rỗng."},
      {R"({"sentences":[{"id":1,"text":"a"},{"id":1,"text":"b"}]})", {}, "Mô hình trả câu 1 hai lần."},
  };
  for (const auto& c : cases) {
    auto records = parse_correction_reply(c.reply, group, video);
    if (c.corrected.empty()) {
      ASSERT_FALSE(records) << c.reply;
      // Only the prefix is compared, since structure errors append further detail after the colon.
      EXPECT_EQ(records.error().substr(0, c.error.size()), c.error) << c.reply;
      continue;
    }
    ASSERT_TRUE(records) << c.reply << ": " << records.error();
    ASSERT_THAT(*records, SizeIs(3));
    for (std::size_t i = 0; i < 3; ++i) {
      const auto& record = (*records)[i];
      const auto& segment = video.analysis.transcript.segments[i];
      EXPECT_EQ(record.source_id, "v1");
      EXPECT_EQ(record.segment_id, segment.id);
      // Start and end always come from the segment, never from the reply.
      EXPECT_EQ(record.start_ms, segment.start_ms) << "the reply's times are ignored";
      EXPECT_EQ(record.end_ms, segment.end_ms);
      EXPECT_EQ(record.original_text, segment.text);
      EXPECT_EQ(record.corrected_text, c.corrected[i]);
      EXPECT_EQ(record.subtitle_text, c.corrected[i]);
      // changed compares against the original text exactly as it is stored.
      EXPECT_EQ(record.changed, c.corrected[i] != segment.text);
      EXPECT_FALSE(record.needs_review);
      EXPECT_EQ(record.confidence, 1.0);
      EXPECT_EQ(record.reason, "");
    }
  }
}

TEST(CorrectionReply, CountsAChangeOfWhiteSpaceAsAChange) {
  // The original has a leading space and a double space; the model's tidied text differs from it
  // only in spacing.
  const AnalyzedSource video = sample_analyzed_source("v1", "a.mp4", {" xin  chao"});
  auto records = parse_correction_reply(R"({"sentences":[{"id":0,"text":"xin chao"}]})", {0}, video);
  ASSERT_TRUE(records) << records.error();
  // That spacing difference still counts as a change, because the comparison is against the raw
  // original and not a collapsed one.
  EXPECT_TRUE(records->at(0).changed);
}

class CorrectionPreviewTest : public ::testing::Test {
 protected:
  AiTestFolders folders_;
};

TEST_F(CorrectionPreviewTest, ShowsTheFirstGroupOfTheFirstVideoWithSpeech) {
  // The first video has no speech, so it is skipped; the second has 450 sentences, which makes
  // three groups of which only the first is shown.
  const auto analysis = analysis_of({sample_analyzed_source("empty1", "trống.mp4", {}),
                                     sample_analyzed_source("long1234", "dài.mp4", numbered_texts(450))});
  // The script arrives with a byte order mark, leading spaces and CRLF, all of which are stripped,
  // leaving "Kịch bản".
  auto preview = build_correction_prompt_preview(folders_.directories(), std::nullopt, analysis,
                                                 {{"long1234", "\xEF\xBB\xBF  Kịch bản\r\n"}});
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_EQ(preview->note, "Đang xem lượt gửi 1 trên 3: video dài được chia mỗi lượt tối đa 200 câu.");
  ASSERT_THAT(preview->files, SizeIs(2));
  EXPECT_EQ(preview->files[1].content, "Kịch bản");
  auto sent = read_json_text<TranscriptFile>(preview->files[0].content);
  ASSERT_TRUE(sent);
  ASSERT_THAT(sent->sentences, SizeIs(200));
  // The first group ends at index 199, so its last sentence is "cau 199".
  EXPECT_EQ(sent->sentences.back().text, "cau 199");
  EXPECT_EQ(preview->sections[0].editable, PromptKind::correction_script);
  EXPECT_EQ(preview->full_text, join_prompt_sections(preview->sections));
  // The preview puts its files in files and leaves attachments empty.
  EXPECT_TRUE(preview->attachments.empty());
  EXPECT_EQ(preview->files[0].path, std::nullopt) << "no project, no paths";
  // Without a project, the preview creates nothing under the data folder.
  EXPECT_FALSE(std::filesystem::exists(folders_.data() / "projects"));
}

TEST_F(CorrectionPreviewTest, ForAProjectCreatesTheVideoFolderAndGivesThePaths) {
  // With 150 sentences there is a single group, so no note appears.
  const auto video = sample_analyzed_source("abcdef1234", "Máy 1.mp4", numbered_texts(150));
  auto preview = build_correction_prompt_preview(folders_.directories(), "du-an", analysis_of({video}), {});
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_EQ(preview->note, std::nullopt);
  ASSERT_THAT(preview->files, SizeIs(1));
  // The folder name is the file stem, a dash and the first eight characters of the video id.
  const auto folder = folders_.data() / "projects" / "du-an" / "videos" / "Máy 1-abcdef12";
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(preview->files[0].path, (folder / "transcript.json").string());
  // The video folder is created, but the transcript file itself is not written.
  EXPECT_FALSE(std::filesystem::exists(folder / "transcript.json")) << "the preview writes no file";
}

TEST_F(CorrectionPreviewTest, RefusesWhatCannotBeSent) {
  AnalyzedSource unfinished = sample_analyzed_source("v2", "b.mp4", {"a"});
  unfinished.analysis.transcript_completed = false;
  // The checks run in order: no analysis at all, then any video whose transcript is unfinished,
  // even if another video is ready, then no sentences to send.
  const std::pair<ProjectAnalysis, std::string> cases[] = {
      {analysis_of({}), "Chưa có dữ liệu phân tích video."},
      {analysis_of({sample_analyzed_source("v1", "a.mp4", {"a"}), unfinished}), "Cần hoàn tất tách lời thoại trước."},
      {analysis_of({sample_analyzed_source("v1", "a.mp4", {})}), "Chưa có câu thoại nào để gửi."},
  };
  for (const auto& [analysis, message] : cases) {
    auto preview = build_correction_prompt_preview(folders_.directories(), std::nullopt, analysis, {});
    ASSERT_FALSE(preview);
    EXPECT_EQ(preview.error(), message);
  }
  // A prompts.json that cannot be parsed makes the preview fail too, rather than falling back to
  // the defaults.
  std::filesystem::create_directories(folders_.data() / "settings");
  std::ofstream(folders_.data() / "settings" / "prompts.json") << "{not json";
  EXPECT_FALSE(build_correction_prompt_preview(folders_.directories(), std::nullopt,
                                               analysis_of({sample_analyzed_source("v1", "a.mp4", {"a"})}), {}));
}

}  // namespace
}  // namespace clipmora::testing
