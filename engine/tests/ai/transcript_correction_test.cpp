// The transcript correction run against a fake provider on 127.0.0.1: its
// groups, its pair rotation, its events, log lines and traces, and what
// ends it.

#include "ai/transcript_correction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ai/support/correction_fixtures.h"
#include "support/project_fixtures.h"

namespace clipmora::testing {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

// An event of a whole group: nothing of a pair is set.
JsonValue group_event(const std::string& stage, int percent, const std::string& message, int group, int count,
                      const std::string& source) {
  // Every pair-level field is null, so equality against a real event also checks that a group
  // event sets none of them.
  return {{"stage", stage},        {"percent", percent},     {"message", message}, {"sourceName", source},
          {"groupNumber", group},  {"groupCount", count},    {"attempt", nullptr}, {"keyNumber", nullptr},
          {"model", nullptr},      {"reason", nullptr},      {"elapsedMs", nullptr}};
}

std::vector<JsonValue> of_stage(const std::vector<JsonValue>& events, const std::string& stage) {
  std::vector<JsonValue> found;
  for (const auto& event : events) {
    if (event["stage"] == stage) found.push_back(event);
  }
  return found;
}

class TranscriptCorrectionTest : public ::testing::Test {
 protected:
  CorrectionRun run_;
  CorrectionTaskControl control_;
};

// Sentence groups: v1's 201 sentences split into groups of 200 and 1. v2 has none and makes no
// group, and v3 makes one. That gives 3 requests and 202 corrections.
TEST_F(TranscriptCorrectionTest, ThreeGroupsAreSentInOrderAndReportedStepByStep) {
  run_.configure({"k1"}, "m1", 0);
  run_.provider.set_responder(upper_case_reply);
  const auto analysis = analysis_of({sample_analyzed_source("v1", "a.mp4", numbered_texts(201)),
                                     sample_analyzed_source("v2", "b.mp4", {}),
                                     sample_analyzed_source("v3", "c.mp4", {"cuoi cung"})});
  auto result = run_.run(analysis, control_);
  ASSERT_TRUE(result) << result.error();

  ASSERT_THAT(result->corrections, SizeIs(202));
  EXPECT_EQ(result->corrections[0].source_id, "v1");
  EXPECT_EQ(result->corrections[0].corrected_text, "CAU 0");
  // Correction 200 is v1's 201st sentence, the one that went alone in group 2.
  EXPECT_EQ(result->corrections[200].segment_id, 200u);
  EXPECT_EQ(result->corrections[201].source_id, "v3");
  EXPECT_EQ(result->corrections[201].corrected_text, "CUOI CUNG");
  EXPECT_EQ(result->provider, "openai");
  EXPECT_EQ(result->model, "m1");

  const auto requests = run_.provider.requests();
  ASSERT_THAT(requests, SizeIs(3));
  EXPECT_THAT(sent_sentences(requests[0]), SizeIs(200));
  ASSERT_THAT(sent_sentences(requests[1]), SizeIs(1));
  EXPECT_EQ(sent_sentences(requests[1])[0].id, 200u);
  EXPECT_EQ(sent_sentences(requests[2])[0].text, "cuoi cung");
  const auto body = JsonValue::parse(requests[0].body);
  EXPECT_EQ(body["response_format"], JsonValue({{"type", "json_object"}})) << "a JSON reply is asked for";
  const auto& content = body["messages"][0]["content"];
  ASSERT_THAT(content, SizeIs(2));
  // Without a reference script the content holds two parts. The second is the correction prompt
  // plus the output instruction.
  EXPECT_EQ(content[1], JsonValue({{"type", "text"},
                                   {"text", std::string(default_prompt_text(PromptKind::correction)) +
                                                "\n\nOutput: trả lại đúng với cấu trúc file transcript.json."}}));

  const auto events = run_.log.events();
  EXPECT_THAT(run_.log.stages(),
              ElementsAre("preparing_group", "trying_pair", "pair_succeeded", "group_completed",  //
                          "preparing_group", "trying_pair", "pair_succeeded", "group_completed",  //
                          "preparing_group", "trying_pair", "pair_succeeded", "group_completed", "completed"));
  EXPECT_EQ(events[0], group_event("preparing_group", 0, "Đang gửi nhóm câu 1/3: a.mp4", 1, 3, "a.mp4"));
  EXPECT_EQ(events[1], JsonValue({{"stage", "trying_pair"},
                                  {"percent", 0},
                                  {"message", "Nhóm 1/3: đang thử Khóa 1 × m1"},
                                  {"sourceName", "a.mp4"},
                                  {"groupNumber", 1},
                                  {"groupCount", 3},
                                  {"attempt", 1},
                                  {"keyNumber", 1},
                                  {"model", "m1"},
                                  {"reason", nullptr},
                                  {"elapsedMs", nullptr}}));
  EXPECT_EQ(events[2]["message"], "Nhóm 1/3: Khóa 1 × m1 thành công");
  EXPECT_EQ(events[2]["reason"], "Thành công");
  EXPECT_TRUE(events[2]["elapsedMs"].is_number_unsigned());
  // percent 33 is one of three groups done, as an integer: 100 × 1 / 3.
  EXPECT_EQ(events[3], group_event("group_completed", 33, "Đã soát nhóm câu 1/3.", 1, 3, "a.mp4"));
  EXPECT_EQ(events[8]["message"], "Đang gửi nhóm câu 3/3: c.mp4");
  std::vector<int> percents;
  for (const auto& event : events) percents.push_back(event["percent"]);
  // Each event carries the percent of groups finished before it, so each group reads as three
  // events at the old value and then group_completed at the new one: 0,0,0,33 / 33,33,33,66 /
  // 66,66,66,100, then completed at 100.
  EXPECT_THAT(percents, ElementsAre(0, 0, 0, 33, 33, 33, 33, 66, 66, 66, 66, 100, 100));
  // completed has no source, so sourceName is empty. Unlike the group events, it names the model
  // that served.
  JsonValue completed = group_event("completed", 100, "Đã soát đủ 3 nhóm câu.", 3, 3, "");
  completed["model"] = "m1";
  EXPECT_EQ(events[12], completed);

  EXPECT_THAT(run_.app_log("sửa lỗi lời thoại"),
              ElementsAre("info|Bắt đầu nhóm câu 1/3: a.mp4", "info|Bắt đầu nhóm câu 2/3: a.mp4",
                          "info|Bắt đầu nhóm câu 3/3: c.mp4", "success|Đã soát đủ 3 nhóm câu bằng m1."));
  const auto rotation = run_.app_log("xoay khóa–mô hình");
  // Two rotation lines per group (sending and result) over three groups gives 6.
  ASSERT_THAT(rotation, SizeIs(6));
  EXPECT_EQ(rotation[0], "info|Nhóm 1/3; lần 1; Khóa 1 × m1; Đang gửi yêu cầu.; 0 mili giây");
  EXPECT_THAT(rotation[1], AllOf(StartsWith("success|Nhóm 1/3; lần 1; Khóa 1 × m1; Thành công; "),
                                 HasSubstr(" mili giây")));

  const auto traces = run_.external_traces();
  ASSERT_THAT(traces, SizeIs(3));
  EXPECT_EQ(traces[0]["operation"], "ai-transcript-correction");
  EXPECT_EQ(traces[0]["target"], "a.mp4");
  EXPECT_EQ(traces[0]["project"], nullptr);
  EXPECT_EQ(traces[0]["state"], "success");
  const JsonValue& metadata = traces[1]["metadata"];
  EXPECT_EQ(metadata["menu"], "biên tập");
  EXPECT_EQ(metadata["groupNumber"], 2);
  EXPECT_EQ(metadata["groupCount"], 3);
  EXPECT_EQ(metadata["sourceId"], "v1");
  EXPECT_EQ(metadata["sourceName"], "a.mp4");
  EXPECT_EQ(metadata["hasReferenceScript"], false);
  // The second group's trace lists only the one segment it carried, id 200.
  EXPECT_EQ(metadata["segmentIds"], JsonValue({200}));
  EXPECT_EQ(run_.usage_of("k1"), 3u) << "one use per group";
}

TEST_F(TranscriptCorrectionTest, AFailingKeyIsRotatedToTheNextAndTheNextGroupStartsWhereTheLastSucceeded) {
  // Pairs are tried model by model within a key: k1×m1, k1×m2, then k2×m1. k1 fails with a 401 for
  // both models, so the first group needs three tries.
  run_.configure({"k1", "k2"}, "m1\nm2", 150);
  run_.provider.set_responder([](const RecordedRequest& request) {
    if (key_of(request) == "k1") return ScriptedReply{401, R"({"error":"invalid key"})"};
    return upper_case_reply(request);
  });
  const auto analysis = analysis_of({sample_analyzed_source("v1", "a.mp4", {"mot"}),
                                     sample_analyzed_source("v2", "b.mp4", {"hai"})});
  auto result = run_.run(analysis, control_);
  ASSERT_TRUE(result) << result.error();

  EXPECT_THAT(run_.log.stages(),
              ElementsAre("preparing_group", "trying_pair", "pair_failed", "trying_pair", "pair_failed",
                          "trying_pair", "pair_succeeded", "group_completed",  //
                          "preparing_group", "trying_pair", "pair_succeeded", "group_completed", "completed"));
  std::vector<std::string> tries;
  for (const auto& event : of_stage(run_.log.events(), "trying_pair")) {
    tries.push_back(event["attempt"].dump() + "/" + event["keyNumber"].dump() + "/" + event["model"].get<std::string>());
  }
  // The second group starts its count again at attempt 1, with the pair that served the first.
  EXPECT_THAT(tries, ElementsAre("1/1/m1", "2/1/m2", "3/2/m1", "1/2/m1"))
      << "the second group starts its count again, with the pair that served the first";
  const auto failed = of_stage(run_.log.events(), "pair_failed");
  EXPECT_EQ(failed[0]["message"], "Nhóm 1/2: Khóa 1 × m1 lỗi, chuyển cặp tiếp theo");
  EXPECT_EQ(failed[0]["reason"], "Cổng trí tuệ nhân tạo trả về lỗi HTTP 401: {\"error\":\"invalid key\"}");
  EXPECT_TRUE(failed[0]["elapsedMs"].is_number_unsigned());
  // One 150 ms pause after each of the two failures. No pause follows the success.
  EXPECT_THAT(run_.pauses, ElementsAre(150, 150));
  const auto rotation = run_.app_log("xoay khóa–mô hình");
  // Group 1 logs 3 tries × 2 lines = 6, and group 2 logs 2, for 8 in all.
  ASSERT_THAT(rotation, SizeIs(8));
  EXPECT_THAT(rotation[1],
              StartsWith("warning|Nhóm 1/2; lần 1; Khóa 1 × m1; Cổng trí tuệ nhân tạo trả về lỗi HTTP 401: "));
  // Usage counts only successes: k2 served both groups, and k1 never succeeded.
  EXPECT_EQ(run_.usage_of("k2"), 2u);
  EXPECT_EQ(run_.usage_of("k1"), 0u);
  EXPECT_EQ(result->model, "m1");

  // A later run starts with the pair that served last, still numbered 2.
  ASSERT_TRUE(run_.run(analysis_of({sample_analyzed_source("v1", "a.mp4", {"mot"})}), control_));
  const auto later = of_stage(run_.log.events(), "trying_pair").back();
  EXPECT_EQ(later["attempt"], 1);
  EXPECT_EQ(later["keyNumber"], 2);
}

TEST_F(TranscriptCorrectionTest, WhenEveryPairFailsTheRunFailsWithEachReasonAndReturnsNothing) {
  // One key with three models gives three pairs. m1 returns prose that is not JSON, m2 returns an
  // id that was never sent, and m3 gets a 429. The error joins each pair's reason with " | ".
  run_.configure({"k1"}, "m1\nm2\nm3", 200);
  run_.provider.set_responder([](const RecordedRequest& request) {
    const std::string model = model_of(request);
    if (model == "m1") return ScriptedReply{200, openai_reply("Đây là bản đã sửa.")};
    if (model == "m2") return ScriptedReply{200, openai_reply(R"({"sentences":[{"id":9,"text":"lạ"}]})")};
    return ScriptedReply{429, "quá tải"};
  });
  auto result = run_.run(analysis_of({sample_analyzed_source("v1", "a.mp4", {"mot", "hai"})}), control_);
  ASSERT_FALSE(result);
  EXPECT_THAT(result.error(),
              AllOf(StartsWith("Đã thử 3 cặp khóa–mô hình nhưng chưa có cặp thành công: openai / m1: Mô hình trả "
                               "transcript.json không đúng cấu trúc: "),
                    HasSubstr(" | openai / m2: Mô hình trả câu 9 không có trong transcript.json. | openai / m3: "
                              "Cổng trí tuệ nhân tạo trả về lỗi HTTP 429: quá tải")));
  // Three failures give three pauses, including one after the final failure with no pair left.
  EXPECT_THAT(run_.pauses, ElementsAre(200, 200, 200)) << "the last failure pauses too";
  const auto stages = run_.log.stages();
  EXPECT_EQ(stages.back(), "pair_failed");
  EXPECT_THAT(of_stage(run_.log.events(), "completed"), IsEmpty());
  // The run logs its group start, but since it fails it logs no success line.
  EXPECT_THAT(run_.app_log("sửa lỗi lời thoại"), ElementsAre("info|Bắt đầu nhóm câu 1/1: a.mp4"));
}

TEST_F(TranscriptCorrectionTest, ARunWithoutSentencesSucceedsWithoutCallingTheProvider) {
  // With two models, this checks that a run without groups reports the first model, m1.
  run_.configure({"k1"}, "m1\nm2", 0);
  auto result = run_.run(analysis_of({sample_analyzed_source("v1", "a.mp4", {}),
                                      sample_analyzed_source("v2", "b.mp4", {})}),
                         control_);
  ASSERT_TRUE(result) << result.error();
  EXPECT_THAT(result->corrections, IsEmpty());
  EXPECT_EQ(result->provider, "openai");
  EXPECT_EQ(result->model, "m1") << "the first pair stands for a run without groups";
  EXPECT_THAT(run_.provider.requests(), IsEmpty());
  const auto events = run_.log.events();
  ASSERT_THAT(events, SizeIs(1));
  EXPECT_EQ(events[0]["stage"], "completed");
  EXPECT_EQ(events[0]["message"], "Đã soát đủ 0 nhóm câu.");
  EXPECT_EQ(events[0]["groupCount"], 0);
  EXPECT_EQ(events[0]["percent"], 100);
}

TEST_F(TranscriptCorrectionTest, AReferenceScriptGoesWithItsVideoOnly) {
  run_.configure({"k1"}, "m1", 0);
  run_.provider.set_responder(upper_case_reply);
  const auto analysis = analysis_of({sample_analyzed_source("v1", "a.mp4", {"mot"}),
                                     sample_analyzed_source("v2", "b.mp4", {"hai"})});
  // v2's script is sent with v2's group only. v1's whitespace-only script adds no attachment, so
  // the first request keeps two content parts.
  ASSERT_TRUE(run_.run(analysis, control_, {{"v2", "\r\n  Kịch bản\r\nhai  "}, {"v1", "   "}}));

  const auto requests = run_.provider.requests();
  ASSERT_THAT(requests, SizeIs(2));
  EXPECT_THAT(JsonValue::parse(requests[0].body)["messages"][0]["content"], SizeIs(2));
  const auto content = JsonValue::parse(requests[1].body)["messages"][0]["content"];
  ASSERT_THAT(content, SizeIs(3));
  EXPECT_EQ(content[1]["file"]["filename"], "kich-ban.txt");
  // The script is attached as kich-ban.txt, and the prompt switches to the script-aware one.
  EXPECT_EQ(content[2]["text"], std::string(default_prompt_text(PromptKind::correction_script)) +
                                    "\n\nOutput: trả lại đúng với cấu trúc file transcript.json.");
  EXPECT_THAT(run_.app_log("sửa lỗi lời thoại"),
              ElementsAre("info|Bắt đầu nhóm câu 1/2: a.mp4", "info|Gửi kèm kịch bản tham chiếu cho 'b.mp4'.",
                          "info|Bắt đầu nhóm câu 2/2: b.mp4", "success|Đã soát đủ 2 nhóm câu bằng m1."));
  EXPECT_EQ(run_.external_traces()[1]["metadata"]["hasReferenceScript"], true);
}

TEST_F(TranscriptCorrectionTest, NothingIsSentWhenTheRunCannotStart) {
  AnalyzedSource unfinished = sample_analyzed_source("v2", "b.mp4", {"a"});
  unfinished.analysis.transcript_completed = false;
  const auto ready = analysis_of({sample_analyzed_source("v1", "a.mp4", {"a"})});
  // Before configure, the default provider's error is reported, and it names Gemini rather than
  // OpenAI.
  EXPECT_EQ(run_.run(ready, control_).error(), "Chưa cấu hình khóa Gemini.") << "no key for the default provider";
  // The remaining checks are each expected to fail before any event or request: an empty analysis,
  // a source whose transcript is not completed, and a script keyed to a video id not in the
  // analysis.
  run_.configure({"k1"}, "m1", 0);
  EXPECT_EQ(run_.run(analysis_of({}), control_).error(), "Chưa có dữ liệu phân tích video.");
  EXPECT_EQ(run_.run(analysis_of({sample_analyzed_source("v1", "a.mp4", {"a"}), unfinished}), control_).error(),
            "Cần hoàn tất tách lời thoại trước.");
  EXPECT_EQ(run_.run(ready, control_, {{"khac", "kịch bản"}}).error(),
            "Kịch bản tham chiếu trỏ tới video không thuộc dự án.");
  EXPECT_THAT(run_.provider.requests(), IsEmpty());
  EXPECT_THAT(run_.log.events(), IsEmpty());
}

TEST_F(TranscriptCorrectionTest, TheTracesOfAProjectLieInItsAiFolder) {
  run_.configure({"k1"}, "m1", 0);
  run_.provider.set_responder(upper_case_reply);
  // With a project id, traces go under projects/<id>/ai/openai and record the project, and the
  // shared external-traces folder stays empty.
  ASSERT_TRUE(run_.run(analysis_of({sample_analyzed_source("v1", "a.mp4", {"mot"})}), control_, {}, "du-an"));
  const auto folder = run_.folders.data() / "projects" / "du-an" / "ai" / "openai";
  const auto names = folder_entries(folder);
  ASSERT_THAT(names, SizeIs(1));
  EXPECT_THAT(names[0], HasSubstr("-ai-transcript-correction-lan-1-"));
  EXPECT_EQ(JsonValue::parse(file_text(folder / names[0]))["project"], "du-an");
  EXPECT_THAT(run_.external_traces(), IsEmpty());
}

}  // namespace
}  // namespace clipmora::testing
