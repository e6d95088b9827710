/*
 * Checks how a runtime status is derived from a persisted state and written as compact JSON, and
 * how mark_runtime_healthy confirms the active slot through a ShellState. The fixture builds each
 * ShellState from a RuntimeStore in a temporary folder plus the status derived from that store.
 * After a call, a test can then compare the answered status, the status snapshot, the state read
 * under with_store and the file read back from disk.
 */
#include "slots/shell_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/file_contents.h"
#include "testing/temp_folder.h"
#include "support/slot_printers.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

// Slot b is active and awaiting its health check after one attempted boot, with a and 0.2.0 as
// last known good; confirming it should make b last known good and clear both flags.
const PersistedState kPendingBAttempted{Slot::b, Slot::a, "0.3.1", "0.2.0", true, true};

TEST(RuntimeStatusTest, DerivesItsFieldsFromTheStateOrNone) {
  const PersistedState seeded{Slot::a, Slot::a, "0.2.0", "0.2.0", false, false};
  EXPECT_EQ(runtime_status_of_state({"/b", seeded}), (RuntimeStatus{"0.2.0", "0.2.0", "a", false, false}));
  // The runtime version comes from the active slot's version, not the last known good one, and the
  // status carries the pending flag but has no boot-attempted field.
  EXPECT_EQ(runtime_status_of_state({"/b", kPendingBAttempted}), (RuntimeStatus{"0.2.0", "0.3.1", "b", true, false}));
  // With no state both the runtime version and the slot read none, while the shell version stays
  // 0.2.0, so it does not come from the state.
  EXPECT_EQ(runtime_status_of_state({"/b", std::nullopt}), (RuntimeStatus{"0.2.0", "none", "none", false, false}));
}

TEST(RuntimeStatusTest, IsWrittenCompactWithItsMembersInDeclarationOrder) {
  EXPECT_EQ(runtime_status_to_json({"0.2.0", "0.2.0", "a", false, false}),
            R"({"shellVersion":"0.2.0","runtimeVersion":"0.2.0","activeSlot":"a",)"
            R"("pendingHealthCheck":false,"developmentMode":false})");
  EXPECT_EQ(runtime_status_to_json({"0.2.0", "none", "none", false, false}),
            R"({"shellVersion":"0.2.0","runtimeVersion":"none","activeSlot":"none",)"
            R"("pendingHealthCheck":false,"developmentMode":false})");
  // A quote inside a version is escaped with a backslash, keeping the JSON well formed.
  EXPECT_EQ(runtime_status_to_json({"0.2.0", "1.0.0-\"x\"", "b", true, false}),
            R"({"shellVersion":"0.2.0","runtimeVersion":"1.0.0-\"x\"","activeSlot":"b",)"
            R"("pendingHealthCheck":true,"developmentMode":false})");
}

class MarkRuntimeHealthyTest : public ::testing::Test {
 protected:
  // The status is derived before the store is moved into the ShellState, so both start from the
  // same state.
  ShellState shell_with(std::optional<PersistedState> state) {
    RuntimeStore store{bundles.path(), state};
    RuntimeStatus status = runtime_status_of_state(store);
    return ShellState(std::move(store), std::move(status));
  }
  std::optional<PersistedState> state_in_memory(ShellState& shell) {
    return shell.with_store([](const RuntimeStore& store) { return store.state; });
  }

  testing::TempFolder bundles;
};

TEST_F(MarkRuntimeHealthyTest, ConfirmsTheActiveSlotOnDiskInTheStoreAndInTheStatus) {
  ShellState shell = shell_with(kPendingBAttempted);
  const RuntimeStatus before = snapshot_runtime_status(shell);
  EXPECT_TRUE(before.pending_health_check);

  auto answered = mark_runtime_healthy(shell);
  ASSERT_TRUE(answered.ok()) << answered.error();

  const PersistedState confirmed{Slot::b, Slot::b, "0.3.1", "0.3.1", false, false};
  EXPECT_EQ(*answered, (RuntimeStatus{"0.2.0", "0.3.1", "b", false, false}));
  EXPECT_EQ(snapshot_runtime_status(shell), *answered);
  EXPECT_EQ(state_in_memory(shell), confirmed);
  EXPECT_EQ(read_persisted_state(bundles.path()).value(), confirmed);
}

TEST_F(MarkRuntimeHealthyTest, EveryCallConfirmsAndSavesAgainWithTheSameContent) {
  ShellState shell = shell_with(kPendingBAttempted);
  ASSERT_TRUE(mark_runtime_healthy(shell).ok());
  const std::string first = testing::file_text(bundles / "state.json");
  // Removing the file between calls shows the second confirmation saves again even though nothing
  // changed; the same bytes and a folder holding only state.json show no other file is left.
  fs::remove(bundles / "state.json");
  ASSERT_TRUE(mark_runtime_healthy(shell).ok());
  EXPECT_EQ(testing::file_text(bundles / "state.json"), first);
  EXPECT_EQ(testing::folder_entries(bundles.path()), std::vector<std::string>{"state.json"});
}

TEST_F(MarkRuntimeHealthyTest, WithoutAStateNothingIsWritten) {
  ShellState shell = shell_with(std::nullopt);
  auto answered = mark_runtime_healthy(shell);
  ASSERT_FALSE(answered.ok());
  EXPECT_EQ(answered.error(), "Gói chạy không hợp lệ: chưa khởi tạo");
  // Without a state the call fails and not even a state file appears.
  EXPECT_TRUE(testing::folder_entries(bundles.path()).empty());
}

TEST_F(MarkRuntimeHealthyTest, AFailedSaveLeavesTheStoreAndTheStatusAsTheyWere) {
  testing::TempFolder folder;
  // The bundles folder is never created, so the save fails with the system's missing-path error.
  const fs::path gone = folder / "bundles";
  RuntimeStore store{gone, kPendingBAttempted};
  ShellState shell(store, runtime_status_of_state(store));

  auto answered = mark_runtime_healthy(shell);
  ASSERT_FALSE(answered.ok());
  EXPECT_EQ(answered.error(), "Lỗi tệp gói chạy: No such file or directory");
  // Memory and the status still hold the pending, attempted state, so a change lands in memory
  // only after its save succeeds.
  EXPECT_EQ(state_in_memory(shell), kPendingBAttempted);
  EXPECT_EQ(snapshot_runtime_status(shell), (RuntimeStatus{"0.2.0", "0.3.1", "b", true, false}));
}

}  // namespace
}  // namespace clipmora
