// A correction run on its own thread while the test pauses, resumes and
// cancels it from another, against a fake provider on 127.0.0.1 that holds
// its replies until the test lets them go.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "ai/support/correction_fixtures.h"
#include "support/held_replies.h"
#include "support/project_fixtures.h"
#include "testing/waiting.h"

namespace clipmora::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

// The error every stopped run returns in these tests, whether it was ended by cancel or by the
// stop token.
constexpr const char* kStopped = "Đã dừng lượt sửa lỗi lời thoại.";

// The run executes on a std::async thread while the test thread drives control_ and held_ and
// reads run_. held_ is declared first, so it is destroyed after run_ and its fake.
class CorrectionControlTest : public ::testing::Test {
 protected:
  // Whatever a failed test left running ends before the fake closes.
  void TearDown() override {
    // Releasing held replies, then cancelling, lets a run stuck in a call or a pause end. The wait
    // then returns before run_ and its fake are torn down.
    held_.release_all();
    control_.cancel();
    if (outcome_.valid()) outcome_.wait();
  }

  // Starts the run on its own thread.
  void start(const ProjectAnalysis& analysis, std::stop_token stop = {}) {
    // The analysis is copied into a member because the run thread reads it by reference after
    // start has returned.
    analysis_ = analysis;
    outcome_ = std::async(std::launch::async, [this, stop] { return run_.run(analysis_, control_, {}, {}, stop); });
  }
  // The run's outcome, once it has ended within the deadline.
  Result<CorrectionRunResult> outcome(std::chrono::milliseconds deadline = kPatience) {
    // On a timeout the test is marked failed and the run is cancelled. get still blocks until the
    // run actually ends.
    if (outcome_.wait_for(deadline) != std::future_status::ready) {
      ADD_FAILURE() << "the run did not end";
      control_.cancel();
    }
    return outcome_.get();
  }
  bool requests_arrived(std::size_t count) {
    return eventually([&] { return run_.provider.requests().size() >= count; });
  }

  HeldReplies held_;  // outlives the fake, whose handlers use it
  CorrectionRun run_;
  CorrectionTaskControl control_;
  ProjectAnalysis analysis_;
  std::future<Result<CorrectionRunResult>> outcome_;
};

TEST_F(CorrectionControlTest, APauseDuringACallLetsItFinishAndHoldsTheNextPair) {
  run_.configure({"k1", "k2"}, "m", 0);
  // The first request (number 0) gets a 500, so pair 1 fails. Every later request gets upper-cased
  // text.
  run_.provider.set_responder(held_.responder([](const RecordedRequest& request, std::size_t number) {
    return number == 0 ? ScriptedReply{500, "bận"} : upper_case_reply(request);
  }));
  start(analysis_of({sample_analyzed_source("v1", "a.mp4", {"mot"})}));
  ASSERT_TRUE(requests_arrived(1));
  // The pause lands while the first call is still held. Releasing it lets that call finish as
  // failed, and the run then stops before its next pair.
  ASSERT_TRUE(control_.pause());
  held_.release();
  ASSERT_TRUE(run_.log.wait_for_stage("paused"));
  // The run now waits before its second pair: nothing more is sent.
  EXPECT_THAT(run_.provider.requests(), SizeIs(1));
  const auto paused = run_.log.events().back();
  // attempt 2 and keyNumber 2 name the pair the run will try next, not the one that failed.
  EXPECT_EQ(paused["message"], "Đã tạm dừng trước Khóa 2 × m");
  EXPECT_EQ(paused["attempt"], 2);
  EXPECT_EQ(paused["keyNumber"], 2);
  EXPECT_EQ(paused["elapsedMs"], 0);
  EXPECT_EQ(paused["reason"], nullptr);

  ASSERT_TRUE(control_.resume());
  held_.release();
  auto result = outcome();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->corrections.at(0).corrected_text, "MOT");
  EXPECT_THAT(run_.log.stages(), ElementsAre("preparing_group", "trying_pair", "pair_failed", "paused", "resumed",
                                             "trying_pair", "pair_succeeded", "group_completed", "completed"));
  // Event 4 is "resumed", and it names the same pair the pause held.
  EXPECT_EQ(run_.log.events()[4]["message"], "Đang tiếp tục từ Khóa 2 × m");
  // The paused and resumed steps each add an info line naming the waiting pair. Together with the
  // real second try, this gives three identical "lần 2" lines.
  EXPECT_THAT(run_.app_log("xoay khóa–mô hình"),
              ElementsAre("info|Nhóm 1/1; lần 1; Khóa 1 × m; Đang gửi yêu cầu.; 0 mili giây", StartsWith("warning|"),
                          "info|Nhóm 1/1; lần 2; Khóa 2 × m; Đang gửi yêu cầu.; 0 mili giây",
                          "info|Nhóm 1/1; lần 2; Khóa 2 × m; Đang gửi yêu cầu.; 0 mili giây",
                          "info|Nhóm 1/1; lần 2; Khóa 2 × m; Đang gửi yêu cầu.; 0 mili giây", StartsWith("success|")))
      << "trying, failed, paused, resumed, trying, succeeded";
}

// With the last group's call already succeeding, the pause has nothing left to hold. The run
// completes, and control_ is still paused afterwards.
TEST_F(CorrectionControlTest, APauseDuringTheLastGroupsSuccessfulCallStillCompletesTheRun) {
  run_.configure({"k1"}, "m", 0);
  run_.provider.set_responder(
      held_.responder([](const RecordedRequest& request, std::size_t) { return upper_case_reply(request); }));
  start(analysis_of({sample_analyzed_source("v1", "a.mp4", {"mot"})}));
  ASSERT_TRUE(requests_arrived(1));
  ASSERT_TRUE(control_.pause());
  held_.release();
  auto result = outcome();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(run_.log.stages().back(), "completed");
  EXPECT_EQ(control_.state(), CorrectionState::paused);
}

// After a success the pause takes effect at the next group's start, which emits no event. Only the
// cancel ends the wait.
TEST_F(CorrectionControlTest, APauseAfterASuccessfulCallHoldsTheNextGroupSilently) {
  run_.configure({"k1"}, "m", 0);
  run_.provider.set_responder(
      held_.responder([](const RecordedRequest& request, std::size_t) { return upper_case_reply(request); }));
  start(analysis_of({sample_analyzed_source("v1", "a.mp4", {"mot"}), sample_analyzed_source("v2", "b.mp4", {"hai"})}));
  ASSERT_TRUE(requests_arrived(1));
  ASSERT_TRUE(control_.pause());
  held_.release();
  ASSERT_TRUE(run_.log.wait_for_stage("group_completed"));
  control_.cancel();
  auto result = outcome();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kStopped);
  EXPECT_THAT(run_.provider.requests(), SizeIs(1)) << "the second group was never sent";
  EXPECT_THAT(run_.log.stages(), ElementsAre("preparing_group", "trying_pair", "pair_succeeded", "group_completed"));
}

TEST_F(CorrectionControlTest, ACancelDuringACallAbandonsItAtOnce) {
  // The 500 ms sweep delay would show up in pauses if the cancel were treated as a pair failure.
  // The empty pauses check below relies on this.
  run_.configure({"k1", "k2"}, "m", 500);
  // The reply never comes: the fake holds it until it closes.
  ScriptedReply hanging{200, openai_reply("{}")};
  hanging.ending = ScriptedReply::Ending::hang;
  run_.provider.set_responder([hanging](const RecordedRequest&) { return hanging; });
  start(analysis_of({sample_analyzed_source("v1", "a.mp4", {"mot"})}));
  ASSERT_TRUE(requests_arrived(1));
  control_.cancel();
  // Half of kPatience proves the run ended on the cancel rather than waiting out the held call.
  auto result = outcome(kPatience / 2);  // the held call would last kPatience
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kStopped);
  EXPECT_THAT(run_.log.stages(), ElementsAre("preparing_group", "trying_pair")) << "no pair_failed";
  EXPECT_THAT(run_.pauses, IsEmpty());
  EXPECT_THAT(run_.provider.requests(), SizeIs(1));
  const auto traces = run_.external_traces();
  ASSERT_THAT(traces, SizeIs(1));
  // The call never finished, so its trace stays in the state it was written with before sending.
  EXPECT_EQ(traces[0]["state"], "sending") << "an abandoned call leaves its trace as sent";
  EXPECT_THAT(run_.app_log("xoay khóa–mô hình"), SizeIs(1));
}

TEST_F(CorrectionControlTest, ACancelWakesARunWaitingAtAGroupsStart) {
  run_.configure({"k1"}, "m", 0);
  // Pausing before start makes the run wait at its first group's start, before any event or
  // request.
  ASSERT_TRUE(control_.pause());
  start(analysis_of({sample_analyzed_source("v1", "a.mp4", {"mot"})}));
  control_.cancel();
  auto result = outcome();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kStopped);
  EXPECT_THAT(run_.log.events(), IsEmpty()) << "a pause at a group's start is silent";
  EXPECT_THAT(run_.provider.requests(), IsEmpty());
}

TEST_F(CorrectionControlTest, TheEndOfTheRequestEndsAPausedRun) {
  run_.configure({"k1"}, "m", 0);
  ASSERT_TRUE(control_.pause());
  // The stop token stands in for the engine's input ending. It must also wake a run that is
  // paused.
  std::stop_source engine_input;
  start(analysis_of({sample_analyzed_source("v1", "a.mp4", {"mot"})}), engine_input.get_token());
  engine_input.request_stop();
  auto result = outcome();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kStopped);
  EXPECT_THAT(run_.provider.requests(), IsEmpty());
}

}  // namespace
}  // namespace clipmora::testing
