// Registering, cancelling and releasing render jobs.

#include <gtest/gtest.h>

#include "render/render_job_registry.h"

namespace clipmora::testing {
namespace {

TEST(RenderJobRegistryTest, AcceptsOnlyIdsOfLettersDigitsAndHyphens) {
  // Ids of 1 to 100 characters pass. Empty, 101 characters, underscore, space, dot and non-ASCII
  // letters all fail with one message.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"a", true},
      {"job-1-Render", true},
      {std::string(100, '7'), true},
      {"", false},
      {std::string(101, '7'), false},
      {"job_1", false},
      {"job 1", false},
      {"job.1", false},
      {"việc", false},
  };
  RenderJobRegistry registry;
  for (const auto& [id, valid] : cases) {
    auto handle = register_render_job(registry, id);
    EXPECT_EQ(handle.ok(), valid) << id;
    if (!valid) EXPECT_EQ(handle.error(), "Mã công việc dựng không hợp lệ.") << id;
  }
  // A rejected id registers nothing, and each accepted handle is destroyed at the end of its loop
  // pass, so none stays active.
  EXPECT_EQ(registry.active_count(), 0u);
}

TEST(RenderJobRegistryTest, AJobIsRegisteredCancelledAndReleasedOnce) {
  RenderJobRegistry registry;
  {
    auto handle = register_render_job(registry, "job-1");
    ASSERT_TRUE(handle);
    EXPECT_EQ(registry.active_count(), 1u);
    EXPECT_FALSE(handle->cancel_flag().is_set());

    // A second registration of a live id fails and leaves the first one in place.
    auto twice = register_render_job(registry, "job-1");
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error(), "Mã công việc dựng đang được sử dụng.");
    EXPECT_EQ(registry.active_count(), 1u);

    ASSERT_TRUE(cancel_render_job(registry, "job-1"));
    EXPECT_TRUE(handle->cancel_flag().is_set());
    EXPECT_TRUE(cancel_render_job(registry, "job-1"));  // still registered until its request ends
    // Cancelling only sets the flag, so the id stays taken while the first handle lives.
    EXPECT_FALSE(register_render_job(registry, "job-1"));
  }
  // Leaving the scope destroys the handle, which releases the id.
  EXPECT_EQ(registry.active_count(), 0u);
  auto gone = cancel_render_job(registry, "job-1");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "Không tìm thấy công việc dựng đang chạy.");
  // A released id can be registered again, with a new flag that is not set.
  auto again = register_render_job(registry, "job-1");
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->cancel_flag().is_set());
}

}  // namespace
}  // namespace clipmora::testing
