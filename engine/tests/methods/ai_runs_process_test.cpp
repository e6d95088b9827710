// The transcript correction with its pause, resume and cancel, the prompt
// previews and edit planning through the real engine process, with its
// master key in a test folder and every provider at a fake on 127.0.0.1.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json_value.h"
#include "formats/analysis_records.h"
#include "formats/edit_plan.h"
#include "json/json_record.h"
#include "json/json_wire_writer.h"
#include "formats/project_document.h"
#include "formats/transcript_file.h"
#include "support/engine_calls.h"
#include "support/engine_process.h"
#include "support/fake_ai_provider.h"
#include "support/held_replies.h"
#include "support/project_fixtures.h"
#include "testing/temp_folder.h"
#include "support/test_media.h"
#include "testing/waiting.h"

namespace clipmora::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

// kVideoId is sixteen 'a' characters. analysis_of_videos builds its first video's id as
// std::string(16, 'a'), so that video has this same id. Tests that mix the one-video and the
// many-video analyses therefore still refer to the same source.
constexpr const char* kVideoId = "aaaaaaaaaaaaaaaa";
// The whole key and its middle piece "RunSecret" are searched for in everything the engine writes.
// The split checks in the escaped-key test also search for this key's exact halves, so those
// substrings must change with it.
const std::string kKey = "sk-proj-RunSecret-0123456789abcdef";

// A correction reply with every sent sentence in upper case (ASCII).
ScriptedReply upper_case_reply(const RecordedRequest& request) {
  // If the request has no transcript.json attachment, or it does not parse as a TranscriptFile,
  // `sentences` stays an empty array and the reply carries no sentences at all.
  JsonValue sentences = JsonValue::array();
  const auto sent = attached_text_file(request, "transcript.json");
  const auto file = read_json_text<TranscriptFile>(sent.value_or(""));
  if (file) {
    for (const auto& sentence : file->sentences) {
      std::string text = sentence.text;
      // The cast to unsigned char keeps std::toupper defined for bytes above 127. In the default C
      // locale those bytes come back unchanged, so multibyte UTF-8 letters pass through and only
      // ASCII is raised, e.g. "xin chao" becomes "XIN CHAO".
      std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
      sentences.push_back({{"id", sentence.id}, {"text", text}});
    }
  }
  // Each sentence keeps its id, so the engine can match every corrected text to the sentence that
  // was sent.
  return ScriptedReply{200, openai_reply(JsonValue{{"sentences", sentences}}.dump())};
}

// A reply that never comes: the fake holds it until it closes.
ScriptedReply hanging_reply() {
  ScriptedReply reply{200, openai_reply("{}")};
  // With the hang ending, the engine's call stays in flight, so pause, resume and cancel act on a
  // request that is still waiting.
  reply.ending = ScriptedReply::Ending::hang;
  return reply;
}

// Each test gets its own temporary root, fake provider and engine process. SetUp must run in this
// order: deployment, start, ready line, provider configuration, default provider, project.
class AiRunsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The deployment points the providers at the fake's origin. It is written before the process
    // starts, so the engine sees it from its first request.
    write_ai_deployment(root_.path(), provider_.origin());
    engine_.emplace(EngineProcess::start_in(root_.path()));
    // ASSERT stops SetUp if the first line is not the ready line, so no request is sent to an
    // engine that never came up.
    ASSERT_EQ(engine_->read_line(), kEngineReadyLine);
    // One key and one model give a single key × model pair, so a correction in the default setup
    // tries exactly one pair per group. Tests that need several pairs save their own configuration
    // over this one.
    ok("save_ai_provider_configuration",
       {{"provider", "openai"}, {"keys", {kKey}}, {"models", {"m"}}, {"enabled", true}, {"sweepDelayMs", 0}});
    ok("set_default_ai_provider", {{"provider", "openai"}});
    // Project p1 gives project-scoped runs a folder for their files, traces and log; video_folder
    // and project_log both read from it.
    ok("save_project_document", {{"project", to_json_value(sample_project("p1"))}});
  }
  void TearDown() override {
    // Held replies are released first, so a fake handler waiting on held_ can return. Then closing
    // the engine's input ends it. Any output line nobody read by then, an event or a reply, fails
    // the test.
    held_.release_all();
    engine_->close_input();
    EXPECT_EQ(engine_->read_remaining_lines(), std::vector<std::string>{});
  }

  JsonValue ok(const std::string& method, JsonValue params = nullptr) {
    // A synchronous call: it sends, then waits for this id's reply; events and other requests'
    // replies that arrive meanwhile are kept for later.
    return ok_of(reply_to(send(method, std::move(params))), method);
  }
  std::string error(const std::string& method, JsonValue params = nullptr) {
    return error_of(reply_to(send(method, std::move(params))), method);
  }
  // Sends a request without waiting for its reply; its id.
  std::uint64_t send(const std::string& method, JsonValue params = nullptr) {
    JsonValue line = {{"id", next_id_}, {"method", method}};
    // A null `params` is left out of the line entirely, so methods without parameters get a line
    // with only id and method.
    if (!params.is_null()) line["params"] = std::move(params);
    engine_->send_line(write_wire_json(line));
    // Post-increment returns the id just used and moves on, so ids run 1, 2, 3… in the order
    // requests are sent.
    return next_id_++;
  }
  // The reply to request `id` ({"ok": ...} or {"error": ...}); the events
  // and the replies of other requests that come first are kept (a request
  // that a cancel ends may answer before the cancel does).
  JsonValue reply_to(std::uint64_t id) {
    // A reply stored while waiting for another id is returned from the map and not erased, so
    // asking for the same id twice gives the same value.
    if (auto kept = replies_.find(id); kept != replies_.end()) return kept->second;
    for (;;) {
      const auto line = engine_->read_line();
      // An empty read means the engine's output ended before this id answered; the failure is
      // recorded and a null value is returned to the caller.
      if (!line) {
        ADD_FAILURE() << "no reply to request " << id;
        return JsonValue();
      }
      JsonValue value = JsonValue::parse(*line);
      // Event lines carry an "event" key. They are appended in arrival order, which stages_of and
      // events_of rely on.
      if (value.contains("event")) {
        events_.push_back(value);
        continue;
      }
      const std::uint64_t from = value["id"];
      // Dropping "id" leaves just {"ok": …} or {"error": …}, the shape that ok_of and error_of
      // take.
      value.erase("id");
      if (from == id) return value;
      // Replies can arrive out of order. For example, while waiting for a cancel's reply, the
      // cancelled correction may answer first; its reply is stored under its own id until reply_to
      // asks for it.
      replies_[from] = std::move(value);
    }
  }
  // Reads the engine's output until request `id` has sent an event of this
  // stage (false when its output ends, stalls or a reply comes first).
  bool event_arrives(std::uint64_t id, const std::string& stage) {
    // Unlike reply_to, this does not store replies; any reply here counts as a failure. It fits
    // only when no request other than the running one could answer in the meantime.
    for (;;) {
      const auto line = engine_->read_line();
      if (!line) return false;
      JsonValue value = JsonValue::parse(*line);
      if (!value.contains("event")) {
        ADD_FAILURE() << "a reply before the event " << stage << ": " << *line;
        return false;
      }
      events_.push_back(value);
      // Events of other ids or stages read on the way are still kept, so stages_of later sees the
      // full sequence.
      if (value["id"] == id && value["event"]["stage"] == stage) return true;
    }
  }
  // Stages come in arrival order with repeats kept. For example, a pair tried twice gives
  // "trying_pair" twice.
  std::vector<std::string> stages_of(std::uint64_t id) const {
    std::vector<std::string> stages;
    for (const auto& event : events_) {
      if (event["id"] == id) stages.push_back(event["event"]["stage"]);
    }
    return stages;
  }

  // The correction of project p1's recognised transcript, and the plan made
  // from it with the instruction "Ngắn gọn".
  JsonValue correct(const JsonValue& recognised) {
    // The task id is fixed. That works because ok waits for the reply, and an ended run frees its
    // id before the next call.
    return ok("correct_ai_transcript_command", {{"analysis", recognised},
                                                {"taskId", "sua"},
                                                {"referenceScripts", JsonValue::object()},
                                                {"projectId", "p1"}});
  }
  // `corrected` must be the ok value of correct; only its "corrections" array is passed on to the
  // planner.
  JsonValue plan_from(const JsonValue& recognised, const JsonValue& corrected) {
    return ok("create_ai_plan_command", {{"analysis", recognised},
                                         {"corrections", corrected["corrections"]},
                                         {"instructions", "Ngắn gọn"},
                                         {"projectId", "p1"}});
  }

  JsonValue analysis(const std::vector<std::string>& texts) const {
    // One video with id kVideoId and file a.mp4, holding one sentence per text, in project
    // analysis format version 1.
    return to_json_value(ProjectAnalysis{1, {sample_analyzed_source(kVideoId, "a.mp4", texts)}});
  }
  // Videos a.mp4, b.mp4, c.mp4... with one sentence each.
  static JsonValue analysis_of_videos(const std::vector<std::string>& texts) {
    ProjectAnalysis videos{1, {}};
    for (std::size_t index = 0; index < texts.size(); ++index) {
      // The letter comes from the index: 0 gives 'a', 1 gives 'b'. So three texts give ids of
      // sixteen a's, b's and c's, files a.mp4, b.mp4 and c.mp4, and one source each.
      const char letter = static_cast<char>('a' + index);
      videos.sources.push_back(
          sample_analyzed_source(std::string(16, letter), std::string(1, letter) + ".mp4", {texts[index]}));
    }
    return to_json_value(videos);
  }
  // The events of request `id` at this stage.
  std::vector<JsonValue> events_of(std::uint64_t id, const std::string& stage) const {
    std::vector<JsonValue> found;
    for (const auto& event : events_) {
      // Only the inner "event" object is returned, so callers read "message", "reason" or
      // "percent" from it directly.
      if (event["id"] == id && event["event"]["stage"] == stage) found.push_back(event["event"]);
    }
    return found;
  }
  std::vector<std::string> project_log() {
    std::vector<std::string> lines;
    // Up to 1000 entries are read. Each one is inserted at the front, so the list comes out in the
    // reverse of the order read_project_log gave.
    for (const auto& entry : ok("read_project_log", {{"id", "p1"}, {"limit", 1000}})) {
      // Each entry becomes "level|area|message", the exact form the Contains and StartsWith
      // matchers in the tests are written against.
      lines.insert(lines.begin(), entry["level"].get<std::string>() + "|" + entry["area"].get<std::string>() + "|" +
                                      entry["message"].get<std::string>());
    }
    return lines;
  }
  // Every file under the engine's folders (data with its projects, logs,
  // settings and traces; configuration), the events it sent and its
  // standard error.
  std::string everything_written() const {
    // Standard error, the text of every file under the root, and each kept event dumped as JSON
    // are joined into one string, so a single substring search covers all of them.
    std::string text = engine_->standard_error() + every_file_text(root_.path());
    for (const auto& event : events_) text += event.dump();
    return text;
  }

  std::filesystem::path video_folder() const { return root_ / "data" / "projects" / "p1" / "videos" / "a-aaaaaaaa"; }

  TempFolder root_;
  HeldReplies held_;  // outlives the fake, whose handlers may wait on it
  FakeAiProvider provider_;
  // The engine is optional because it starts in SetUp, after the fake is already listening.
  // Declared after held_ and provider_, it is destroyed before both.
  std::optional<EngineProcess> engine_;
  std::uint64_t next_id_ = 1;
  std::vector<JsonValue> events_;
  std::map<std::uint64_t, JsonValue> replies_;  // that came before they were asked for
};

TEST_F(AiRunsTest, ACorrectionOfAProjectWritesItsFilesAndLogsWithoutTheKey) {
  provider_.set_responder(upper_case_reply);
  // The reference script is keyed by the video's id and has spaces and a newline around it. Below,
  // the saved kich-ban.txt and the attachment sent to the provider both hold it trimmed.
  const std::uint64_t id = send("correct_ai_transcript_command",
                                {{"analysis", analysis({"xin chao", "gia tot"})},
                                 {"taskId", "sua-1"},
                                 {"referenceScripts", {{kVideoId, "  Kịch bản mẫu \n"}}},
                                 {"projectId", "p1"}});
  // send plus reply_to, rather than ok, keeps the request's id so stages_of can pick out its
  // events.
  const JsonValue corrected = ok_of(reply_to(id), "correct_ai_transcript_command");
  EXPECT_EQ(corrected["provider"], "openai");
  EXPECT_EQ(corrected["model"], "m");
  ASSERT_THAT(corrected["corrections"], SizeIs(2));
  EXPECT_EQ(corrected["corrections"][1],
            JsonValue({{"sourceId", kVideoId}, {"segmentId", 1}, {"startMs", 2000}, {"endMs", 3000},
                       {"originalText", "gia tot"}, {"correctedText", "GIA TOT"}, {"subtitleText", "GIA TOT"},
                       {"changed", true}, {"needsReview", false}, {"confidence", 1.0}, {"reason", ""}}));
  // One key, one model and one video give one group served by the first pair; no pair_failed
  // appears.
  EXPECT_THAT(stages_of(id),
              ElementsAre("preparing_group", "trying_pair", "pair_succeeded", "group_completed", "completed"));

  EXPECT_EQ(file_text(video_folder() / "kich-ban.txt"), "Kịch bản mẫu");
  EXPECT_TRUE(std::filesystem::exists(video_folder() / "transcript.json"));
  // Corrected sentences are joined by a single newline, with no newline at the end.
  EXPECT_EQ(file_text(video_folder() / "transcript-ai.txt"), "XIN CHAO\nGIA TOT");
  EXPECT_EQ(attached_text_file(provider_.requests().at(0), "kich-ban.txt"), "Kịch bản mẫu");
  const auto log = project_log();
  EXPECT_THAT(log, Contains("success|sửa lời|Đã soát 2 câu, sửa 2 câu bằng openai/m."));
  EXPECT_THAT(log, Contains("info|tiến độ|Đang gửi nhóm câu 1/1: a.mp4"));
  // One trace entry under ai/openai per provider request. Here that is 1; the three-group test
  // expects 6 for its 6 requests.
  EXPECT_THAT(folder_entries(root_ / "data" / "projects" / "p1" / "ai" / "openai"), SizeIs(1));
  EXPECT_THAT(everything_written(), Not(HasSubstr(kKey)));
  EXPECT_THAT(everything_written(), Not(HasSubstr("RunSecret")));
}

TEST_F(AiRunsTest, ACorrectionIsPausedResumedAndCancelledFromOtherRequestsWhileItsCallHangs) {
  // Every call hangs, so the run can get no further than trying_pair until it is cancelled.
  provider_.set_responder([](const RecordedRequest&) { return hanging_reply(); });
  const JsonValue params = {{"analysis", analysis({"xin chao"})}, {"taskId", "sua-2"},
                            {"referenceScripts", JsonValue::object()}, {"projectId", "p1"}};
  const std::uint64_t running = send("correct_ai_transcript_command", params);
  // Waiting for the fake to record the request makes the pause, resume and cancel below act on a
  // call in flight.
  ASSERT_TRUE(eventually([&] { return provider_.requests().size() == 1; }));

  // These requests are answered while the correction itself is still pending. A second run under
  // the same task id is refused while the first one runs.
  EXPECT_EQ(error("correct_ai_transcript_command", params), "Mã công việc sửa lời đang được sử dụng.");
  EXPECT_EQ(ok("pause_ai_correction_command", {{"taskId", "sua-2"}}), JsonValue());
  // A second pause is refused while the run is paused; in the same way, a second resume is refused
  // while it runs.
  EXPECT_EQ(error("pause_ai_correction_command", {{"taskId", "sua-2"}}), "Lượt sửa lời đã tạm dừng.");
  EXPECT_EQ(ok("resume_ai_correction_command", {{"taskId", "sua-2"}}), JsonValue());
  EXPECT_EQ(error("resume_ai_correction_command", {{"taskId", "sua-2"}}), "Lượt sửa lời đang chạy.");
  // An id with a space is rejected as invalid, not as unknown, before any lookup; the correct id
  // still cancels below.
  EXPECT_EQ(error("cancel_ai_correction_command", {{"taskId", "sua 2"}}), "Mã công việc sửa lời không hợp lệ.");
  EXPECT_EQ(ok("cancel_ai_correction_command", {{"taskId", "sua-2"}}), JsonValue());

  // The cancelled run answers with an error. Its reply may have come in before the cancel's reply,
  // in which case reply_to returns it from the kept replies.
  EXPECT_EQ(error_of(reply_to(running), "correct_ai_transcript_command"), "Đã dừng lượt sửa lỗi lời thoại.");
  // No stage follows trying_pair after a cancel: no pair_failed, group_completed or completed.
  EXPECT_THAT(stages_of(running), ElementsAre("preparing_group", "trying_pair"));
  // Once the run has ended, its id names no running task, so cancelling again fails.
  EXPECT_EQ(error("cancel_ai_correction_command", {{"taskId", "sua-2"}}),
            "Không tìm thấy công việc sửa lời đang chạy.");
  EXPECT_FALSE(std::filesystem::exists(video_folder() / "transcript-ai.json")) << "nothing half-corrected is kept";
  const auto log = project_log();
  EXPECT_THAT(log, Contains("info|sửa lời|Đã dừng lượt sửa lỗi lời thoại."));
  // A cancel is logged at info level, and no log line holds the failure wording.
  EXPECT_THAT(log, Not(Contains(HasSubstr("thất bại"))));

  // The id is free again as soon as the request has ended.
  provider_.set_responder(upper_case_reply);
  // The new run reuses the same params and task id, now with a responder that answers.
  EXPECT_EQ(ok("correct_ai_transcript_command", params)["corrections"][0]["correctedText"], "XIN CHAO");
}

TEST_F(AiRunsTest, AThreeGroupCorrectionTurnsFromABadKeyAndAMalformedReplyWithoutWritingAKeyAnywhere) {
  const std::string refused_key = "sk-proj-RefusedSecret-fedcba9876543210";
  // Two keys and two models give four pairs, tried key by key: key 1 × m1, key 1 × m2, key 2 × m1,
  // key 2 × m2.
  ok("save_ai_provider_configuration", {{"provider", "openai"},
                                        {"keys", {refused_key, kKey}},
                                        {"models", {"m1", "m2"}},
                                        {"enabled", true},
                                        {"sweepDelayMs", 0}});
  // The authorization check comes first, so the refused key fails with 401 whatever the model, and
  // the body echoes the key. The good key with m1 gets prose instead of JSON. Only the good key
  // with m2 gets a real correction.
  provider_.set_responder([refused_key](const RecordedRequest& request) {
    const std::string authorization = request.header("authorization");
    if (authorization == "Bearer " + refused_key) {
      return ScriptedReply{401, R"({"error":"Incorrect API key provided: )" + refused_key + R"("})"};
    }
    if (JsonValue::parse(request.body)["model"] == "m1") {
      return ScriptedReply{200, openai_reply("Đây là bản đã sửa: XIN CHAO")};
    }
    return upper_case_reply(request);
  });
  // Three videos with one sentence each make three groups, as the "Nhóm k/3" messages below show.
  const std::uint64_t id = send("correct_ai_transcript_command",
                                {{"analysis", analysis_of_videos({"xin chao", "gia tot", "mua ngay"})},
                                 {"taskId", "sua-ba-nhom"},
                                 {"referenceScripts", JsonValue::object()},
                                 {"projectId", "p1"}});
  const JsonValue corrected = ok_of(reply_to(id), "correct_ai_transcript_command");
  ASSERT_THAT(corrected["corrections"], SizeIs(3));
  EXPECT_EQ(corrected["corrections"][2]["correctedText"], "MUA NGAY");
  // The reply names the model of the pair that served, which is m2.
  EXPECT_EQ(corrected["model"], "m2");

  // Group 1 fails three times before key 2 × m2 succeeds; groups 2 and 3 succeed on their first
  // try.
  EXPECT_THAT(stages_of(id), ElementsAre("preparing_group", "trying_pair", "pair_failed", "trying_pair", "pair_failed",
                                         "trying_pair", "pair_failed", "trying_pair", "pair_succeeded",
                                         "group_completed",  //
                                         "preparing_group", "trying_pair", "pair_succeeded", "group_completed",  //
                                         "preparing_group", "trying_pair", "pair_succeeded", "group_completed",
                                         "completed"));
  std::vector<std::string> tries;
  for (const auto& event : events_of(id, "trying_pair")) tries.push_back(event["message"]);
  // Requests add up to 4 for group 1, plus 1 each for groups 2 and 3, giving the 6 requests
  // checked below.
  EXPECT_THAT(tries, ElementsAre("Nhóm 1/3: đang thử Khóa 1 × m1", "Nhóm 1/3: đang thử Khóa 1 × m2",
                                 "Nhóm 1/3: đang thử Khóa 2 × m1", "Nhóm 1/3: đang thử Khóa 2 × m2",
                                 "Nhóm 2/3: đang thử Khóa 2 × m2", "Nhóm 3/3: đang thử Khóa 2 × m2"))
      << "later groups start with the pair that served last";
  const auto failed = events_of(id, "pair_failed");
  ASSERT_THAT(failed, SizeIs(3));
  EXPECT_THAT(failed[0]["reason"].get<std::string>(), StartsWith("Cổng trí tuệ nhân tạo trả về lỗi HTTP 401: "));
  // The third failure is the m1 prose reply on the good key, refused when read as transcript.json.
  EXPECT_THAT(failed[2]["reason"].get<std::string>(), StartsWith("Mô hình trả transcript.json không đúng cấu trúc: "));
  std::vector<int> percents;
  for (const auto& event : events_of(id, "group_completed")) percents.push_back(event["percent"]);
  // The percents match k × 100 / 3 with integer division: 33, 66, then 100 for the last group.
  EXPECT_THAT(percents, ElementsAre(33, 66, 100));
  EXPECT_THAT(provider_.requests(), SizeIs(6));

  EXPECT_THAT(project_log(), Contains(StartsWith("warning|tiến độ|Nhóm 1/3: Khóa 1 × m1 lỗi")));
  EXPECT_THAT(folder_entries(root_ / "data" / "projects" / "p1" / "ai" / "openai"), SizeIs(6));
  const std::string written = everything_written();
  // The refused key was echoed back in the 401 bodies, yet it appears nowhere in what was written.
  EXPECT_THAT(written, Not(HasSubstr("RefusedSecret")));
  EXPECT_THAT(written, Not(HasSubstr("RunSecret")));
}

// A provider that echoes the key escaped for JSON and split by an escaped
// line break, in an error body and in a reply the reading refuses: neither
// the events, the logs, the traces nor anything else written holds it, and
// the logs and traces are their owner's alone.
TEST_F(AiRunsTest, AKeyEchoedEscapedAndSplitReachesNoEventLogOrTrace) {
  // One key and three models give three pairs. m1 fails with 401, m2 fails on reading, and m3
  // serves. That makes two pair_failed events and three requests.
  ok("save_ai_provider_configuration", {{"provider", "openai"},
                                        {"keys", {kKey}},
                                        {"models", {"m1", "m2", "m3"}},
                                        {"enabled", true},
                                        {"sweepDelayMs", 0}});
  const std::string echoed = escaped_and_split(kKey);
  provider_.set_responder([echoed](const RecordedRequest& request) {
    const JsonValue model = JsonValue::parse(request.body)["model"];
    // The echoed text is pasted raw inside a JSON string in the error body.
    if (model == "m1") return ScriptedReply{401, R"({"error":{"message":"Incorrect API key provided: )" + echoed + "\"}}"};
    // "choices" is a string here, and the reading error quotes that string value.
    if (model == "m2") return ScriptedReply{200, R"({"choices":")" + echoed + "\"}"};
    return upper_case_reply(request);
  });
  const std::uint64_t id = send("correct_ai_transcript_command", {{"analysis", analysis({"xin chao"})},
                                                                  {"taskId", "sua-khoa"},
                                                                  {"referenceScripts", JsonValue::object()},
                                                                  {"projectId", "p1"}});
  EXPECT_EQ(ok_of(reply_to(id), "correct_ai_transcript_command")["model"], "m3");
  const auto failed = events_of(id, "pair_failed");
  ASSERT_THAT(failed, SizeIs(2));
  // The error body is kept whole in the reason, with the echoed key replaced by a marker.
  EXPECT_EQ(failed[0]["reason"], R"(Cổng trí tuệ nhân tạo trả về lỗi HTTP 401: {"error":{"message":)"
                                 R"("Incorrect API key provided: [đã ẩn khóa]"}})");
  EXPECT_THAT(failed[1]["reason"].get<std::string>(),
              StartsWith("Phản hồi trí tuệ nhân tạo không đúng hợp đồng: invalid type: string \"[đã ẩn khóa]\", "
                         "expected a sequence"));
  EXPECT_THAT(project_log(), Contains(StartsWith("warning|tiến độ|Nhóm 1/1: Khóa 1 × m2 lỗi")));

  // Each half of the key, and the escape of its first letter.
  const std::string written = everything_written();
  EXPECT_THAT(written, Not(HasSubstr("sk-proj-RunSecret")));
  EXPECT_THAT(written, Not(HasSubstr("-0123456789abcdef")));
  EXPECT_THAT(written, Not(HasSubstr("u0073")));

  // Two log files plus one trace per request. Three requests give 2 + 3 = 5 files, which the
  // SizeIs(5) check pins.
  std::vector<std::filesystem::path> private_files = {root_ / "data" / "logs" / "app.log.jsonl",
                                                      root_ / "data" / "projects" / "p1" / "nhat-ky.jsonl"};
  const auto traces = root_ / "data" / "projects" / "p1" / "ai" / "openai";
  for (const auto& name : folder_entries(traces)) private_files.push_back(traces / name);
  EXPECT_THAT(private_files, SizeIs(5));
  for (const auto& file : private_files) {
    // The permissions are compared for equality, so any group or other bit, or an execute bit,
    // fails the check.
    EXPECT_EQ(std::filesystem::status(file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << file;
  }
}

TEST_F(AiRunsTest, APauseDuringACallHoldsTheNextGroupUntilAnotherRequestResumesIt) {
  // Each request waits on held_ until it is released, then gets the upper-case correction.
  provider_.set_responder(held_.responder([](const RecordedRequest& request, std::size_t) {
    return upper_case_reply(request);
  }));
  const std::uint64_t running = send("correct_ai_transcript_command",
                                     {{"analysis", analysis_of_videos({"xin chao", "gia tot"})},
                                      {"taskId", "sua-tam-dung"},
                                      {"referenceScripts", JsonValue::object()},
                                      {"projectId", "p1"}});
  ASSERT_TRUE(eventually([&] { return provider_.requests().size() == 1; }));
  // The pause comes while the first group's call is held at the fake.
  EXPECT_EQ(ok("pause_ai_correction_command", {{"taskId", "sua-tam-dung"}}), JsonValue());
  // Releasing the held call lets the first group finish while the run is paused.
  held_.release();
  ASSERT_TRUE(event_arrives(running, "group_completed")) << "a pause lets the call in flight finish";
  // This only shows that the second group's request had not been sent by the time group 1
  // completed.
  EXPECT_THAT(provider_.requests(), SizeIs(1)) << "the second group waits";

  EXPECT_EQ(ok("resume_ai_correction_command", {{"taskId", "sua-tam-dung"}}), JsonValue());
  // After the resume, this release lets the second group's call be answered.
  held_.release();
  const JsonValue corrected = ok_of(reply_to(running), "correct_ai_transcript_command");
  EXPECT_EQ(corrected["corrections"][1]["correctedText"], "GIA TOT");
  EXPECT_THAT(stages_of(running), ElementsAre("preparing_group", "trying_pair", "pair_succeeded", "group_completed",
                                              "preparing_group", "trying_pair", "pair_succeeded", "group_completed",
                                              "completed"))
      << "a pause at a group's start is silent";
}

TEST_F(AiRunsTest, AFailedCorrectionIsLoggedAndFreesItsId) {
  JsonValue unfinished = analysis({"xin chao"});
  // The transcript is marked unfinished, so the engine refuses the run before any provider
  // request; the fake records none below.
  unfinished["sources"][0]["analysis"]["transcriptCompleted"] = false;
  JsonValue params = {{"analysis", unfinished}, {"taskId", "sua-3"}, {"referenceScripts", JsonValue::object()},
                      {"projectId", "p1"}};
  EXPECT_EQ(error("correct_ai_transcript_command", params), "Cần hoàn tất tách lời thoại trước.");
  // A repeat with the same task id gets the same refusal, not the message for an id in use.
  EXPECT_EQ(error("correct_ai_transcript_command", params), "Cần hoàn tất tách lời thoại trước.")
      << "the id was released";
  // A failed run is logged at error level, with the refusal's text appended to the failure
  // message.
  EXPECT_THAT(project_log(),
              Contains("error|sửa lời|Lượt sửa lỗi lời thoại thất bại: Cần hoàn tất tách lời thoại trước."));
  params["taskId"] = "";
  // An empty task id is refused as invalid, with the same message as the id containing a space in
  // the cancel test.
  EXPECT_EQ(error("correct_ai_transcript_command", params), "Mã công việc sửa lời không hợp lệ.");
  EXPECT_THAT(provider_.requests(), SizeIs(0));
}

TEST_F(AiRunsTest, ThePreviewOfACorrectionShowsWhatTheFirstRequestSends) {
  const JsonValue preview = ok("preview_correction_prompt", {{"analysis", analysis({"xin chao"})},
                                                             {"referenceScripts", JsonValue::object()},
                                                             {"projectId", "p1"}});
  // With no reference script there are no attachments, and the note is null.
  EXPECT_EQ(preview["attachments"], JsonValue::array());
  EXPECT_EQ(preview["note"], nullptr);
  ASSERT_THAT(preview["sections"], SizeIs(2));
  EXPECT_EQ(preview["sections"][0]["editable"], "correction");
  EXPECT_EQ(preview["sections"][1],
            JsonValue({{"editable", nullptr},
                       {"text", "Output: trả lại đúng với cấu trúc file transcript.json."},
                       {"title", "Yêu cầu đầu ra (cố định)"}}));
  ASSERT_THAT(preview["files"], SizeIs(1));
  // The listed file is the video's transcript.json in the project folder, sent as
  // application/json.
  EXPECT_EQ(preview["files"][0]["path"], (video_folder() / "transcript.json").string());
  EXPECT_EQ(preview["files"][0]["mimeType"], "application/json");
  // Building a preview sends nothing to the provider.
  EXPECT_THAT(provider_.requests(), SizeIs(0));
}

// A correction and a planning answer, told apart by the files the request carries.
ScriptedReply correction_or_plan_reply(const RecordedRequest& request) {
  // Only planning requests carry thu-vien-am-thanh.json, so its absence marks a correction
  // request.
  if (!attached_text_file(request, "thu-vien-am-thanh.json")) return upper_case_reply(request);
  // The plan names the video folder "a-aaaaaaaa" and sentence indexes 0 and 1 of its transcript.
  // The hook gives no sound; the section gives "bop".
  return ScriptedReply{200, openai_reply(R"({"sections":[{"video":"a-aaaaaaaa","sentence":1,"sound":"bop","label":"Giá"}],)"
                                         R"("hooks":[{"video":"a-aaaaaaaa","sentence":0,"phrase":"xin","text":"Xin chào",)"
                                         R"("style":"hook"}],"keywords":["gia tot"]})")};
}

TEST_F(AiRunsTest, ACorrectedTranscriptBecomesAPlanThatPassesThePlanChecks) {
  provider_.set_responder(correction_or_plan_reply);
  const JsonValue recognised = analysis({"xin chao", "gia tot"});
  const JsonValue corrected = correct(recognised);
  const JsonValue planned = plan_from(recognised, corrected);
  EXPECT_EQ(planned["provider"], "openai");
  EXPECT_EQ(planned["model"], "m");
  // The plan reply hands back the same corrections it was given.
  EXPECT_EQ(planned["corrections"], corrected["corrections"]);
  // The returned analysis has the corrected text written into the transcript's segments.
  EXPECT_EQ(planned["analysis"]["sources"][0]["analysis"]["transcript"]["segments"][1]["text"], "GIA TOT");
  const JsonValue& plan = planned["plan"];
  EXPECT_EQ(plan["segments"], JsonValue::parse(R"([{"endMs":3250,"reason":"Giữ trọn lời thoại",)"
                                               R"("sourceId":"aaaaaaaaaaaaaaaa","startMs":0}])"));
  // The hook on sentence 0 gets atMs 0 and the sound "dap-manh", which the model's reply never
  // named.
  EXPECT_EQ(plan["hooks"], JsonValue::parse(R"([{"atMs":0,"segmentId":0,"sound":"dap-manh",)"
                                            R"("sourceId":"aaaaaaaaaaaaaaaa","style":"hook","text":"Xin chào"}])"));
  // Sentence 1 becomes segmentId 1 at 2000 ms, the start time the first test shows for that
  // sentence.
  EXPECT_EQ(plan["sections"], JsonValue::parse(R"([{"atMs":2000,"label":"Giá","segmentId":1,"sound":"bop",)"
                                               R"("sourceId":"aaaaaaaaaaaaaaaa"}])"));
  EXPECT_EQ(plan["keywords"], JsonValue({"gia tot"}));
  // An empty array from validate_edit_plan means the plan passed every check.
  EXPECT_EQ(ok("validate_edit_plan", {{"plan", plan}}), JsonValue::array());

  const auto plans = root_ / "data" / "projects" / "p1" / "ke-hoach";
  EXPECT_EQ(file_text(plans / "lenh-gui-ai.txt"), planned["prompt"]);
  // The saved ke-hoach.json reads back as an EditPlan equal to the returned plan.
  auto saved = read_json_text<EditPlan>(file_text(plans / "ke-hoach.json"));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(to_json_value(*saved), plan);
  // transcript-chot.txt holds the corrected sentences, one per line.
  EXPECT_EQ(file_text(video_folder() / "transcript-chot.txt"), "XIN CHAO\nGIA TOT");
  const auto log = project_log();
  EXPECT_THAT(log, Contains("info|kế hoạch dựng|Bắt đầu lập kế hoạch dựng."));
  EXPECT_THAT(log, Contains("success|kế hoạch dựng|Đã nhận kế hoạch dựng gồm 1 đoạn từ m."));
  EXPECT_THAT(everything_written(), Not(HasSubstr("RunSecret")));
}

TEST_F(AiRunsTest, APlanFromTheModelRendersIntoAVideo) {
  provider_.set_responder(correction_or_plan_reply);
  // A real clip of 4 s in place of the sample's video, and the sounds the
  // plan names (the section's "bop", the hook style's "dap-manh").
  const auto clip = make_test_clip(root_ / "clips", "a", {.seconds = 4.0});
  for (const std::string file : {"transition/pop.mp3", "hook/zoom-impact.mp3", "hook/stamp.mp3", "hook/flash.mp3"}) {
    std::filesystem::create_directories((root_ / "sfx" / file).parent_path());
    // Each sound is half a second of an 880 Hz sine from ffmpeg's lavfi source, encoded as MP3 at
    // the path given.
    run_test_ffmpeg({"-f", "lavfi", "-i", "sine=frequency=880:duration=0.5", "-c:a", "libmp3lame",
                     (root_ / "sfx" / file).string()});
  }
  AnalyzedSource video = sample_analyzed_source(kVideoId, "a.mp4", {"xin chao", "gia tot"});
  // The source and its analysis both point at the real clip, and the duration, width and height
  // match it.
  video.source.path = video.analysis.source_path = clip.string();
  video.source.duration_ms = 4'000;
  video.source.width = 160;
  video.source.height = 120;
  const JsonValue recognised = to_json_value(ProjectAnalysis{1, {video}});
  const JsonValue planned = plan_from(recognised, correct(recognised));
  // ASSERT keeps an invalid plan from ever reaching the renderer.
  ASSERT_EQ(ok("validate_edit_plan", {{"plan", planned["plan"]}}), JsonValue::array());

  const auto output = root_ / "out" / "video.mp4";
  std::filesystem::create_directories(output.parent_path());
  // The output is 240 × 426 at 24 fps, with subtitles and hooks burned in and no end card.
  const JsonValue rendered =
      ok("render_video_command", {{"request",
                                   {{"jobId", "render-1"},
                                    {"outputPath", output.string()},
                                    {"width", 240},
                                    {"height", 426},
                                    {"fps", 24},
                                    {"plan", planned["plan"]},
                                    {"analysis", planned["analysis"]},
                                    {"options", {{"burnSubtitles", true}, {"burnHooks", true}, {"endCard", false}}}}}});
  std::uint64_t kept_ms = 0;
  for (const auto& segment : planned["plan"]["segments"]) {
    // The kept time is the sum of endMs − startMs over every segment. For example, one segment
    // from 0 to 3250 gives 3250.
    kept_ms += segment["endMs"].get<std::uint64_t>() - segment["startMs"].get<std::uint64_t>();
  }
  EXPECT_GT(kept_ms, 0u);
  // The rendered duration must equal that sum exactly, so only the kept segments make up the
  // video.
  EXPECT_EQ(rendered["durationMs"], kept_ms);
  // The reported size must match the file on disk, and the file must be non-empty.
  EXPECT_EQ(rendered["sizeBytes"], std::filesystem::file_size(output));
  EXPECT_GT(std::filesystem::file_size(output), 0u);
  EXPECT_THAT(everything_written(), Not(HasSubstr("RunSecret")));
}

TEST_F(AiRunsTest, APlanWithoutAProjectWritesNoFileAndAFailedOneIsLogged) {
  provider_.set_responder(correction_or_plan_reply);
  const JsonValue recognised = analysis({"xin chao", "gia tot"});
  // No projectId: the correction runs without a project.
  const JsonValue corrected = ok("correct_ai_transcript_command", {{"analysis", recognised},
                                                                   {"taskId", "sua"},
                                                                   {"referenceScripts", JsonValue::object()}});
  JsonValue params = {{"analysis", recognised}, {"corrections", corrected["corrections"]}, {"instructions", ""}};
  // Planning also works without a project and with empty instructions, and writes nothing into
  // p1's plan folder.
  EXPECT_EQ(ok("create_ai_plan_command", params)["plan"]["keywords"], JsonValue({"gia tot"}));
  EXPECT_FALSE(std::filesystem::exists(root_ / "data" / "projects" / "p1" / "ke-hoach" / "lenh-gui-ai.txt"));

  // Erasing index 1 leaves one correction for two sentences. With the project set, the refusal is
  // logged in p1's log and no plan file is written.
  params["corrections"].erase(1);
  params["projectId"] = "p1";
  EXPECT_EQ(error("create_ai_plan_command", params), "Bộ lời đã sửa không đủ số câu của dự án.");
  EXPECT_THAT(project_log(),
              Contains("error|kế hoạch dựng|Lập kế hoạch dựng thất bại: Bộ lời đã sửa không đủ số câu của dự án."));
  EXPECT_FALSE(std::filesystem::exists(root_ / "data" / "projects" / "p1" / "ke-hoach" / "ke-hoach.json"));
}

}  // namespace
}  // namespace clipmora::testing
