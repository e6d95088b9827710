// A run waiting at its checkpoint while other threads pause, resume and
// cancel it.

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "ai/correction_tasks.h"
#include "testing/waiting.h"

namespace clipmora::testing {
namespace {

using namespace std::chrono_literals;

TEST(CorrectionTaskConcurrency, AResumeWakesTheWaitingRunAndACancelEndsIt) {
  // Both branches start from a paused run and must release its checkpoint.
  for (const bool cancel : {false, true}) {
    CorrectionTaskRegistry registry;
    auto registration = register_correction_task(registry, "job");
    ASSERT_TRUE(registration);
    ASSERT_TRUE(pause_correction_task(registry, "job"));
    // The checkpoint runs on another thread; the references it captures stay valid until get()
    // returns.
    auto checkpoint = std::async(std::launch::async, [&] { return registration->control().wait_if_paused(); });
    // Whether the run already waits or not, the checkpoint must end once the
    // state changes.
    if (cancel) {
      ASSERT_TRUE(cancel_correction_task(registry, "job"));
    } else {
      ASSERT_TRUE(resume_correction_task(registry, "job"));
    }
    // kPatience bounds the wait, so a lost wake-up shows up as a failure instead of a hang.
    ASSERT_EQ(checkpoint.wait_for(kPatience), std::future_status::ready);
    const Status passed = checkpoint.get();
    EXPECT_EQ(passed.ok(), !cancel);
    // A cancel turns the waiting checkpoint into the stop error; a resume lets it pass.
    if (cancel) EXPECT_EQ(passed.error(), "Đã dừng lượt sửa lỗi lời thoại.");
  }
}

TEST(CorrectionTaskConcurrency, ACancelAmongPausesAndResumesAlwaysWins) {
  CorrectionTaskRegistry registry;
  auto registration = register_correction_task(registry, "job");
  ASSERT_TRUE(registration);
  std::vector<std::jthread> controllers;
  // Four threads each make 200 pause and resume pairs; their results are ignored, because once the
  // cancel lands every one of them fails.
  for (int thread = 0; thread < 4; ++thread) {
    controllers.emplace_back([&registry] {
      for (int round = 0; round < 200; ++round) {
        (void)pause_correction_task(registry, "job");
        (void)resume_correction_task(registry, "job");
      }
    });
  }
  controllers.emplace_back([&registry] { ASSERT_TRUE(cancel_correction_task(registry, "job")); });
  // The run keeps passing its checkpoint until the cancel reaches it.
  auto run = std::async(std::launch::async, [&] {
    for (;;) {
      // A pass returns a successful status and the loop calls again; only the stop error ends the
      // run.
      if (auto passed = registration->control().wait_if_paused(); !passed) return passed;
    }
  });
  ASSERT_EQ(run.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(run.get().error(), "Đã dừng lượt sửa lỗi lời thoại.");
  // Clearing joins every controller, so no pause or resume is still in flight when the state is
  // read.
  controllers.clear();
  // No later pause or resume may undo the cancel, so the state stays stopped.
  EXPECT_EQ(registration->control().state(), CorrectionState::stopped);
}

TEST(CorrectionTaskConcurrency, RegistrationsOfManyIdsComeAndGoSideBySide) {
  CorrectionTaskRegistry registry;
  std::vector<std::jthread> runs;
  for (int thread = 0; thread < 4; ++thread) {
    // Each thread uses its own id, and the registration is destroyed at the end of every round,
    // which frees the id for the next round.
    runs.emplace_back([&registry, thread] {
      const std::string id = "job-" + std::to_string(thread);
      for (int round = 0; round < 100; ++round) {
        auto registration = register_correction_task(registry, id);
        ASSERT_TRUE(registration) << registration.error();
        ASSERT_TRUE(cancel_correction_task(registry, id));
      }
    });
  }
  runs.clear();
  // Once every registration is gone, the id is no longer known to the registry.
  EXPECT_EQ(cancel_correction_task(registry, "job-0").error(), "Không tìm thấy công việc sửa lời đang chạy.");
}

}  // namespace
}  // namespace clipmora::testing
