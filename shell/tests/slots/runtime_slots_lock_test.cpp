#include "slots/runtime_slots_lock.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "slots/bundle_folders.h"
#include "slots/runtime_store.h"
#include "support/test_bundles.h"
#include "testing/temp_folder.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// What the holder of the turn does to the slots (a seed, a save) leaves the
// turn's file in place, so that another shell still waits for it.
TEST(RuntimeSlotsLockTest, OneShellAtATimeHasTheTurnAndAnotherGivesUpWithTheReason) {
  testing::TempFolder folder;
  const fs::path bundles = folder / "bundles";
  testing::write_bundle(folder / "bootstrap", "0.2.0", "<p>khởi đầu</p>");
  fs::create_directories(bundles);
  {
    auto turn = lock_runtime_slots(bundles);
    ASSERT_TRUE(turn) << turn.error();
    ASSERT_TRUE(replace_directory(folder / "bootstrap", slot_folder(bundles, Slot::a)));
    ASSERT_TRUE(save_persisted_state({bundles, PersistedState{Slot::a, Slot::a, "0.2.0", "0.2.0", false, false}}));

    auto waited = lock_runtime_slots(bundles, milliseconds(200));
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error(),
              "Một cửa sổ Clipmora khác đang thay đổi gói chạy quá lâu. Bạn chờ nó xong rồi thử lại.");
  }
  EXPECT_TRUE(lock_runtime_slots(bundles, milliseconds(200)));

  EXPECT_EQ(lock_runtime_slots(folder / "missing", milliseconds(0)).error(),
            "Lỗi tệp gói chạy: No such file or directory");
}

}  // namespace
}  // namespace clipmora
