// The dispatcher in-process, where a test needs to hold engine state itself.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/json_value.h"
#include "methods/dispatch.h"
#include "render/render_job_registry.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

class DispatchTest : public ::testing::Test {
 protected:
  Result<JsonValue> dispatch(const std::string& method, JsonValue params = nullptr) {
    // The event sink drops every event. A default stop_token has no stop state, so the dispatched
    // call can never be asked to stop.
    return dispatch_request(services_, method, std::move(params), EventSink([](JsonValue) {}), std::stop_token());
  }

  TempFolder root_;
  // Declared after root_, so it is built from root_'s paths only once root_ exists.
  EngineServices services_{EngineDirectories{root_ / "data", root_ / "config", root_ / "sfx"}, DeploymentSettings{}};
};

TEST_F(DispatchTest, AppInfoCountsTheRenderJobsRegisteredNow) {
  const JsonValue idle = {{"activeRenderJobs", 0}, {"name", "Clipmora"}, {"version", "0.2.21"}};
  EXPECT_EQ(dispatch("get_app_info").value(), idle);
  {
    // Both handles live only inside this block. While they exist, the jobs count as active.
    auto first = register_render_job(services_.render_jobs, "job-1");
    auto second = register_render_job(services_.render_jobs, "job-2");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(dispatch("get_app_info").value()["activeRenderJobs"], 2);

    ASSERT_TRUE(dispatch("cancel_render_command", {{"jobId", "job-1"}}));
    EXPECT_TRUE(first->cancel_flag().is_set());
    EXPECT_FALSE(second->cancel_flag().is_set());
    // Cancelling sets that job's flag only. The registration stays until its handle is released,
    // so the count is still 2.
    EXPECT_EQ(dispatch("get_app_info").value()["activeRenderJobs"], 2);  // cancelled, not yet released
  }
  // Leaving the block destroys both handles, which unregisters the jobs and brings the answer back
  // to the idle one.
  EXPECT_EQ(dispatch("get_app_info").value(), idle);
}

}  // namespace
}  // namespace clipmora::testing
