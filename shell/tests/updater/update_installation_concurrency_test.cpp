// Two installations at once: the second is refused, not queued, and once
// the first has failed a new one is admitted. A hot install and a second
// shell starting on the same data folder take turns with the slots.

#include <gtest/gtest.h>

#include <barrier>
#include <future>
#include <string>
#include <thread>

#include "slots/boot_slot.h"
#include "support/test_bundles.h"
#include "testing/temp_folder.h"
#include "updater/support/install_fixture.h"

namespace clipmora::testing {
namespace {

namespace fs = std::filesystem;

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
  ASSERT_EQ(first.wait_for(kPatience), std::future_status::ready);
  auto failed = first.get();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Không tải được " + updates_.server().https_origin() +
                                "/bundles/bundle.zip: Máy chủ cập nhật trả mã 500 Internal Server Error.");

  updates_.server().set_faults("/bundles/bundle.zip", {});
  auto admitted = install("1.4.0");
  EXPECT_TRUE(admitted) << admitted.error();
}

// A shell on its trial boot of slot b installs 0.4.0 into slot a while a
// second shell starts, which would roll back to slot a: the start must not
// judge or reseed slot a while the install copies into it. Whichever goes
// first, slot a ends as the installed bundle and the state boots it.
TEST(HotInstallAndStartConcurrency, AStartNeverSeesTheSlotAnInstallIsCopying) {
  TempFolder folder;
  const fs::path bootstrap = folder / "program/bundle-bootstrap";
  const fs::path staging = folder / "updates/staging";
  write_bundle(bootstrap, "0.2.0", "<p>khởi đầu</p>");
  write_bundle(staging, "0.4.0", "<p>bản mới</p>");
  // Enough files that the copy is still under way when the start looks.
  for (int i = 0; i < 100; ++i) {
    write_text(staging / "ui/assets" / ("part-" + std::to_string(i) + ".js"), std::string(4096, 'x'));
  }
  const auto staging_listing = tree_listing(staging);
  const PersistedState on_trial{Slot::b, Slot::a, "0.3.1", "0.2.0", true, true};

  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    const fs::path bundles = folder / ("data-" + std::to_string(round)) / "bundles";
    write_bundle(bundles / "slots/a", "0.2.0", "<p>a</p>");
    write_bundle(bundles / "slots/b", "0.3.1", "<p>b</p>");
    RuntimeStore store{bundles, on_trial};
    ASSERT_TRUE(save_persisted_state(store));
    ShellState running(store, runtime_status_of_state(store));

    Result<PersistedState> installed = fail("not run");
    Result<PreparedSlots> started = fail("not run");
    {
      std::barrier together(2);
      std::jthread install([&] {
        together.arrive_and_wait();
        installed = install_hot_bundle(running, staging, "0.4.0");
      });
      std::jthread start([&] {
        together.arrive_and_wait();
        started = prepare_runtime_slots(bootstrap, bundles, "0.2.0");
      });
    }
    ASSERT_TRUE(installed) << "round " << round << ": " << installed.error();
    ASSERT_TRUE(started) << "round " << round << ": " << started.error();
    EXPECT_EQ(tree_listing(bundles / "slots/a"), staging_listing) << "round " << round;
    const auto saved = read_persisted_state(bundles);
    ASSERT_TRUE(saved && *saved) << "round " << round;
    EXPECT_EQ((*saved)->active_slot, Slot::a) << "round " << round;
    EXPECT_EQ((*saved)->runtime_version, "0.4.0") << "round " << round;
  }
}

}  // namespace
}  // namespace clipmora::testing
