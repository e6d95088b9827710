// Correction task ids, the registry of running corrections and the state
// changes of pause, resume and cancel.

#include "ai/correction_tasks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace clipmora::testing {
namespace {

// An id that fails validation gets this error.
constexpr const char* kInvalidId = "Mã công việc sửa lời không hợp lệ.";
// An id that is valid but has no live registration gets this error.
constexpr const char* kNotRunning = "Không tìm thấy công việc sửa lời đang chạy.";
// Pause and resume after a cancel, and the checkpoint of a stopped run, all give this error.
constexpr const char* kStopped = "Đã dừng lượt sửa lỗi lời thoại.";

TEST(CorrectionTaskIds, AcceptOnlyOneToAHundredAsciiLettersDigitsUnderscoresAndDashes) {
  // Ids must be 1 to 100 ASCII letters, digits, underscores or dashes; spaces, dots, slashes and
  // non-ASCII letters are all refused.
  const std::pair<std::string, bool> cases[] = {
      {"a", true},
      {"Sua_loi-2024", true},
      {std::string(100, 'x'), true},
      {std::string(101, 'x'), false},
      {"", false},
      {"sua loi", false},
      {"sua.loi", false},
      {"sửa", false},
      {"đ", false},
      {"id/..", false},
  };
  CorrectionTaskRegistry registry;
  for (const auto& [id, valid] : cases) {
    EXPECT_EQ(validate_task_id(id).ok(), valid) << id;
    if (valid) continue;
    // For an invalid id, every entry point gives the invalid-id error rather than the not-running
    // one.
    EXPECT_EQ(register_correction_task(registry, id).error(), kInvalidId) << id;
    EXPECT_EQ(pause_correction_task(registry, id).error(), kInvalidId) << id;
    EXPECT_EQ(resume_correction_task(registry, id).error(), kInvalidId) << id;
    EXPECT_EQ(cancel_correction_task(registry, id).error(), kInvalidId) << id;
  }
}

TEST(CorrectionTaskRegistry, HoldsAnIdExactlyWhileItsRegistrationLives) {
  CorrectionTaskRegistry registry;
  EXPECT_EQ(pause_correction_task(registry, "job-1").error(), kNotRunning) << "never ran";
  {
    // The id stays taken for exactly as long as this registration object lives.
    auto first = register_correction_task(registry, "job-1");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(register_correction_task(registry, "job-1").error(), "Mã công việc sửa lời đang được sử dụng.");
    // Ids are case-sensitive, so the upper-case form registers separately.
    EXPECT_TRUE(register_correction_task(registry, "JOB-1")) << "ids are compared with their case";
    EXPECT_TRUE(pause_correction_task(registry, "job-1"));
    // A pause through the registry reaches the control held by the registration.
    EXPECT_EQ(first->control().state(), CorrectionState::paused);
  }
  // Leaving the scope destroyed the registration, so the id is no longer running.
  EXPECT_EQ(resume_correction_task(registry, "job-1").error(), kNotRunning) << "its run has ended";
  EXPECT_EQ(cancel_correction_task(registry, "job-1").error(), kNotRunning);
  EXPECT_TRUE(register_correction_task(registry, "job-1")) << "the id is free again";
}

TEST(CorrectionTaskControl, FollowsTheTableOfStatesAndReplies) {
  enum Op { pause, resume, cancel };
  struct Step {
    // setup and setup_more, when present, must succeed; together they bring a fresh running
    // control to the start state.
    std::optional<Op> setup;  // brings the control from running to the start state
    std::optional<Op> setup_more;
    Op op;
    std::optional<std::string> error;
    CorrectionState after;
  };
  const Step steps[] = {
      {std::nullopt, std::nullopt, pause, std::nullopt, CorrectionState::paused},
      {std::nullopt, std::nullopt, resume, "Lượt sửa lời đang chạy.", CorrectionState::running},
      {std::nullopt, std::nullopt, cancel, std::nullopt, CorrectionState::stopped},
      {pause, std::nullopt, pause, "Lượt sửa lời đã tạm dừng.", CorrectionState::paused},
      {pause, std::nullopt, resume, std::nullopt, CorrectionState::running},
      {pause, std::nullopt, cancel, std::nullopt, CorrectionState::stopped},
      {cancel, std::nullopt, pause, kStopped, CorrectionState::stopped},
      {cancel, std::nullopt, resume, kStopped, CorrectionState::stopped},
      {cancel, std::nullopt, cancel, std::nullopt, CorrectionState::stopped},
      {pause, cancel, resume, kStopped, CorrectionState::stopped},
  };
  for (const auto& step : steps) {
    CorrectionTaskRegistry registry;
    auto registration = register_correction_task(registry, "job");
    ASSERT_TRUE(registration);
    // cancel breaks out of the switch to reach the final call, which keeps a return on every path.
    auto apply = [&](Op op) -> Status {
      switch (op) {
        case pause:
          return pause_correction_task(registry, "job");
        case resume:
          return resume_correction_task(registry, "job");
        case cancel:
          break;
      }
      return cancel_correction_task(registry, "job");
    };
    if (step.setup) ASSERT_TRUE(apply(*step.setup));
    if (step.setup_more) ASSERT_TRUE(apply(*step.setup_more));
    const Status replied = apply(step.op);
    if (step.error) {
      ASSERT_FALSE(replied);
      EXPECT_EQ(replied.error(), *step.error);
    } else {
      EXPECT_TRUE(replied) << replied.error();
    }
    EXPECT_EQ(registration->control().state(), step.after);
  }
}

TEST(CorrectionTaskControl, TheCheckpointPassesARunningRunAndStopsAStoppedOne) {
  // A standalone control needs no registry; fresh, it is running, so the checkpoint passes and no
  // stop is requested.
  CorrectionTaskControl control;
  EXPECT_TRUE(control.wait_if_paused());
  EXPECT_FALSE(control.stop_token().stop_requested());
  // A pause and a resume before the checkpoint: it never waits, and the
  // permit the resume left only makes a later wait look once more.
  ASSERT_TRUE(control.pause());
  ASSERT_TRUE(control.resume());
  EXPECT_TRUE(control.wait_if_paused());
  control.cancel();
  // After a cancel, the checkpoint returns the stop error and the stop token is set.
  EXPECT_EQ(control.wait_if_paused().error(), kStopped);
  EXPECT_TRUE(control.stop_token().stop_requested()) << "a cancel ends the call in flight";
}

}  // namespace
}  // namespace clipmora::testing
