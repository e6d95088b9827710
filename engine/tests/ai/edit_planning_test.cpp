// A planning run against a fake provider on 127.0.0.1: the request it sends,
// the rotation with the answer's checks, the result and the plan file.

#include "ai/edit_planning.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "ai/support/ai_fixtures.h"
#include "ai/support/correction_fixtures.h"
#include "formats/transcript_file.h"
#include "support/fake_ai_provider.h"
#include "support/project_fixtures.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

// Sixteen characters; the answer and the file paths refer to the video as "a-aaaaaaaa", the file
// stem plus the first eight characters of this id.
constexpr const char* kVideoId = "aaaaaaaaaaaaaaaa";

class EditPlanningTest : public ::testing::Test {
 protected:
  // The OpenAI origin points at the fake provider, and two keys share model "m"; the 100 passed
  // here comes back as each pause recorded in pauses_.
  EditPlanningTest() {
    AiProviderOrigins origins;
    origins.openai = provider_.origin();
    store_ = folders_.store(std::nullopt, origins);
    configure_openai(*store_, {"k1", "k2"}, "m", 100);
    analysis_.sources = {sample_analyzed_source(kVideoId, "a.mp4", {"xin chao", "gia chi 99k"})};
    // Each correction stores the corrected text and, as the subtitle, the same text with "!"
    // added, marked changed and not needing review.
    for (const auto& segment : analysis_.sources[0].analysis.transcript.segments) {
      const std::string corrected = segment.id == 0 ? "Xin chào" : "Giá chỉ 99k";
      corrections_.push_back({kVideoId, segment.id, segment.start_ms, segment.end_ms, segment.text, corrected,
                              corrected + "!", true, false, 1.0, ""});
    }
  }

  // Every call builds a fresh request from the fixture's current analysis and corrections, so a
  // test can change those fields between calls.
  Result<PlanningResult> plan(const std::string& instructions = "", bool remove_silence = true,
                                    std::optional<std::string> project = std::nullopt) {
    const AiCallContext context{folders_.directories(), *store_, successes_, {},
                                [this](std::chrono::milliseconds pause) { pauses_.push_back(pause.count()); }};
    return create_edit_plan(context, PlanningRequest{analysis_, corrections_, instructions, remove_silence, project});
  }
  std::uint64_t usage_of(const std::string& key) { return openai_key_usage(*store_, key); }

  FakeAiProvider provider_;
  AiTestFolders folders_;
  std::unique_ptr<AiSettingsStore> store_;
  SuccessfulPairCache successes_;
  std::vector<std::int64_t> pauses_;
  ProjectAnalysis analysis_{1, {}};
  std::vector<AiCorrectedTranscript> corrections_;
};

// A plan answer with one hook on the sentence.
std::string answer_with_hook(std::uint64_t sentence) {
  return JsonValue{{"hooks", {{{"video", "a-aaaaaaaa"}, {"sentence", sentence}, {"text", "Giá chỉ 99k"},
                               {"style", "price"}}}},
                   {"keywords", {"99k"}}}
      .dump();
}

TEST_F(EditPlanningTest, AnAnswerThatFailsItsChecksMovesTheRunToTheNextPair) {
  provider_.set_responder([](const RecordedRequest& request) {
    // Key k1 gets a hook on sentence 9, which the transcript lacks, so its answer fails the
    // checks; k2 gets sentence 1 and passes.
    return ScriptedReply{200, openai_reply(answer_with_hook(key_of(request) == "k1" ? 9 : 1))};
  });
  auto result = plan("  Ngắn gọn ");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->provider, "openai");
  EXPECT_EQ(result->model, "m");
  // There is one pause, between the failed pair and the next; usage counts only for k2, whose
  // answer was used.
  EXPECT_THAT(pauses_, ElementsAre(100));
  EXPECT_EQ(usage_of("k2"), 1u);
  EXPECT_EQ(usage_of("k1"), 0u);

  ASSERT_THAT(result->plan.hooks, SizeIs(1));
  // The hook is tied back to the full video id and takes its start of 2000 from sentence 1.
  EXPECT_EQ(result->plan.hooks[0], (HookCaption{kVideoId, 1, 2000, "Giá chỉ 99k", HookStyle::price, "tien-xu"}));
  EXPECT_THAT(result->plan.keywords, ElementsAre("99k"));
  // The result carries the subtitle texts with "!", while the transcript sent out carries the
  // corrected texts without it.
  EXPECT_EQ(result->analysis.sources[0].analysis.transcript.segments[1].text, "Giá chỉ 99k!")
      << "the result carries the subtitle texts";
  EXPECT_EQ(result->corrections, corrections_);

  const auto requests = provider_.requests();
  ASSERT_THAT(requests, SizeIs(2));
  const auto body = JsonValue::parse(requests[1].body);
  EXPECT_EQ(body["response_format"], JsonValue({{"type", "json_object"}}));
  const auto& content = body["messages"][0]["content"];
  ASSERT_THAT(content, SizeIs(3));
  EXPECT_EQ(content[2]["text"], result->prompt);
  // The instructions are trimmed and set inside the prompt with a blank line on each side.
  EXPECT_THAT(result->prompt, HasSubstr("\n\nYêu cầu thêm của người dùng: Ngắn gọn\n\n"));
  const auto sent = attached_text_file(requests[1], "videos/a-aaaaaaaa/transcript-chot.json");
  ASSERT_TRUE(sent);
  EXPECT_EQ(read_json_text<TranscriptFile>(*sent)->sentences[1].text, "Giá chỉ 99k") << "the corrected texts go out";
  EXPECT_TRUE(attached_text_file(requests[1], "thu-vien-am-thanh.json"));

  const auto folder = folders_.data() / "logs" / "external-traces" / "openai";
  const auto names = folder_entries(folder);
  // Each of the two attempts leaves its own trace file.
  ASSERT_THAT(names, SizeIs(2));
  const auto trace = JsonValue::parse(file_text(folder / names[0]));
  EXPECT_EQ(trace["operation"], "ai-edit-plan");
  EXPECT_EQ(trace["target"], "kế hoạch dựng");
  EXPECT_EQ(trace["metadata"]["menu"], "biên tập");
  EXPECT_EQ(trace["metadata"]["sourceCount"], 1);
  EXPECT_EQ(trace["metadata"]["correctionCount"], 2);
  EXPECT_EQ(trace["metadata"]["removeSilence"], true);
}

TEST_F(EditPlanningTest, WithoutSilenceRemovalEachVideoIsOneCut) {
  // Every key gets a valid answer here, so the first pair succeeds.
  provider_.set_responder([](const RecordedRequest&) { return ScriptedReply{200, openai_reply(answer_with_hook(1))}; });
  auto result = plan("", false);
  ASSERT_TRUE(result) << result.error();
  ASSERT_THAT(result->plan.segments, SizeIs(1));
  // Without silence removal, the whole video from 0 to 60000 ms becomes a single segment.
  EXPECT_EQ(result->plan.segments[0], (EditSegment{kVideoId, 0, 60000, "Giữ trọn lời thoại"}));
}

TEST_F(EditPlanningTest, FailsBeforeAnyCallWhenTheRequestCannotBeMade) {
  // The instructions are too long, so this fails even though the rest of the request is valid.
  EXPECT_EQ(plan(std::string(4001, 'a')).error(), "Yêu cầu biên tập dài quá 4.000 ký tự.");
  corrections_[1].needs_review = true;
  EXPECT_EQ(plan().error(), "Vẫn còn câu được đánh dấu cần bạn kiểm tra.");
  // Each new fault is added while the earlier ones stay; the messages show no data beats an
  // unfinished transcript, which beats a sentence awaiting review.
  analysis_.sources[0].analysis.transcript_completed = false;
  EXPECT_EQ(plan().error(), "Cần hoàn tất tách lời thoại trước.");
  analysis_.sources.clear();
  EXPECT_EQ(plan().error(), "Chưa có dữ liệu phân tích video.");
  // Every one of these failures happens before any request reaches the provider.
  EXPECT_THAT(provider_.requests(), IsEmpty());
}

TEST_F(EditPlanningTest, InstructionsAreCountedInCharacters) {
  provider_.set_responder([](const RecordedRequest&) { return ScriptedReply{200, openai_reply(answer_with_hook(1))}; });
  std::string vietnamese;
  for (int i = 0; i < 4000; ++i) vietnamese += "ệ";
  // 4,000 characters of 3 bytes each are 12,000 bytes, yet the text is accepted, because the limit
  // is on characters.
  EXPECT_TRUE(plan(vietnamese)) << "4,000 characters of 3 bytes each";
  EXPECT_EQ(plan(vietnamese + "a").error(), "Yêu cầu biên tập dài quá 4.000 ký tự.");
}

TEST_F(EditPlanningTest, WhenNoPairAnswersWellTheRunFailsWithEveryReason) {
  provider_.set_responder([](const RecordedRequest&) { return ScriptedReply{200, openai_reply("{}")}; });
  auto result = plan();
  ASSERT_FALSE(result);
  // The error names the number of pairs tried and lists each pair's reason, joined by " | ".
  EXPECT_EQ(result.error(),
            "Đã thử 2 cặp khóa–mô hình nhưng chưa có cặp thành công: openai / m: Mô hình không trả chữ to hợp lệ nào "
            "dù video có lời thoại. | openai / m: Mô hình không trả chữ to hợp lệ nào dù video có lời thoại.");
  // One pause follows each failed pair, so two failures give two pauses.
  EXPECT_THAT(pauses_, ElementsAre(100, 100));
}

TEST_F(EditPlanningTest, ThePlanFileHoldsThePlanAsProposedAndAFailureIsOnlyLogged) {
  provider_.set_responder([](const RecordedRequest&) { return ScriptedReply{200, openai_reply(answer_with_hook(1))}; });
  auto result = plan("", true, "du-an");
  ASSERT_TRUE(result) << result.error();
  // Given a project, the run keeps one file under its ai/openai folder.
  EXPECT_THAT(folder_entries(folders_.data() / "projects" / "du-an" / "ai" / "openai"), SizeIs(1));
  save_ai_plan_files(folders_.directories(), "du-an", result->plan);
  const auto plan_file = folders_.data() / "projects" / "du-an" / "ke-hoach" / "ke-hoach.json";
  // The plan file is exactly the pretty-printed plan that was returned.
  EXPECT_EQ(file_text(plan_file), write_pretty_json(result->plan));

  std::filesystem::remove_all(plan_file.parent_path());
  // A file now sits where the folder should be, so the write fails.
  std::ofstream(plan_file.parent_path()) << "một tệp chắn chỗ thư mục";
  save_ai_plan_files(folders_.directories(), "du-an", result->plan);
  // The failed write does not reach the caller; it shows up only as an error entry in
  // app.log.jsonl.
  EXPECT_THAT(file_text(folders_.data() / "logs" / "app.log.jsonl"),
              HasSubstr(R"("level":"error","area":"dự án","message":"Không ghi được ke-hoach/ke-hoach.json: )"));
}

}  // namespace
}  // namespace clipmora::testing
