// Two starts of the shell on one data folder at the same moment (a double
// click on the first run): one of them seeds slot a while the other waits,
// then finds the slot seeded and keeps it.

#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "slots/boot_slot.h"
#include "support/slot_printers.h"
#include "support/test_bundles.h"
#include "testing/file_contents.h"
#include "testing/temp_folder.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

TEST(PrepareRuntimeSlotsConcurrency, TwoStartsOnAnEmptyDataFolderBothBootTheOneSeededSlot) {
  testing::TempFolder folder;
  const fs::path bootstrap = folder / "program/bundle-bootstrap";
  testing::write_bundle(bootstrap, "0.2.5", "<p>khởi đầu</p>");
  // Enough files that one start's copy is still under way when the other
  // start looks at the slot.
  for (int i = 0; i < 100; ++i) {
    testing::write_text(bootstrap / "ui/assets" / ("part-" + std::to_string(i) + ".js"), std::string(4096, 'x'));
  }
  const auto bootstrap_listing = testing::tree_listing(bootstrap);
  const PersistedState seeded{Slot::a, Slot::a, "0.2.5", "0.2.5", false, false};

  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    const fs::path bundles = folder / ("data-" + std::to_string(round)) / "bundles";
    std::vector<Result<PreparedSlots>> starts(2, fail("not started"));
    {
      std::barrier together(2);
      std::vector<std::jthread> shells;
      for (auto& start : starts) {
        shells.emplace_back([&] {
          together.arrive_and_wait();
          start = prepare_runtime_slots(bootstrap, bundles, "0.2.0");
        });
      }
    }
    for (const auto& start : starts) {
      ASSERT_TRUE(start.ok()) << "round " << round << ": " << start.error();
      EXPECT_EQ(start->store.state, seeded) << "round " << round;
      EXPECT_EQ(start->active_slot_folder, bundles / "slots/a") << "round " << round;
    }
    EXPECT_EQ(testing::tree_listing(bundles / "slots/a"), bootstrap_listing) << "round " << round;
    EXPECT_EQ(read_persisted_state(bundles).value(), seeded) << "round " << round;
    EXPECT_TRUE(testing::folder_entries(bundles / "slots/b").empty()) << "round " << round;
  }
}

}  // namespace
}  // namespace clipmora
