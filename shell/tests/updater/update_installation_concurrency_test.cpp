// Two installations at once: the second is refused, not queued, and once
// the first has failed a new one is admitted.

#include <gtest/gtest.h>

#include <future>

#include "updater/support/install_fixture.h"

namespace clipmora::testing {
namespace {

using InstallTest = InstallFixture;

TEST_F(InstallTest, ASecondInstallationIsRefusedWhileOneRunsAndAdmittedAfterItFails) {
  publish("1.4.0", bundle_archive("1.4.0"));
  updates_.server().set_faults("/bundles/bundle.zip", {.status = 500, .hold = true});
  auto first = std::async(std::launch::async, [&] { return install("1.4.0"); });
  ASSERT_TRUE(updates_.server().wait_for_requests("/bundles/bundle.zip", 1));

  auto second = install("1.4.0");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Đang có một lượt cập nhật khác chạy.");

  updates_.server().release();
  ASSERT_EQ(first.wait_for(kInstallWait), std::future_status::ready);
  auto failed = first.get();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Máy chủ cập nhật trả mã 500 Internal Server Error.");

  updates_.server().set_faults("/bundles/bundle.zip", {});
  auto admitted = install("1.4.0");
  EXPECT_TRUE(admitted) << admitted.error();
}

}  // namespace
}  // namespace clipmora::testing
