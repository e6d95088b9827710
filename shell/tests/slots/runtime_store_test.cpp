/*
 * Checks how the state file under the bundles folder is written, read and committed. A save puts a
 * new file in place of state.json and clears leftover .state.<uuid>.tmp files that no live save
 * holds a FileLock on. A read gives none for anything but a valid regular file, and a commit
 * updates the in-memory state only after the save succeeds.
 */
#include "slots/runtime_store.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/random_uuid.h"
#include "slots/runtime_store_error.h"
#include "support/test_bundles.h"
#include "testing/file_contents.h"
#include "testing/temp_folder.h"
#include "support/slot_printers.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

// kSavedPendingB is what a hot install into slot b leaves, and kConfirmedA is a confirmed slot a.
const PersistedState kConfirmedA{Slot::a, Slot::a, "0.2.0", "0.2.0", false, false};
const PersistedState kSavedPendingB{Slot::b, Slot::a, "0.3.1", "0.2.0", true, false};

// The exact text a save of kConfirmedA must produce.
const std::string kConfirmedAText =
    "{\n"
    "  \"activeSlot\": \"a\",\n"
    "  \"lastKnownGoodSlot\": \"a\",\n"
    "  \"runtimeVersion\": \"0.2.0\",\n"
    "  \"lastKnownGoodVersion\": \"0.2.0\",\n"
    "  \"pendingHealthCheck\": false,\n"
    "  \"bootAttempted\": false\n"
    "}";

// Each error kind has its own fixed prefix, and the cause follows it unchanged.
TEST(RuntimeStoreErrorTest, EachErrorEndsWithItsCause) {
  EXPECT_EQ(runtime_store_error_message(RuntimeStoreError::io, "Permission denied"),
            "Lỗi tệp gói chạy: Permission denied");
  EXPECT_EQ(runtime_store_error_message(RuntimeStoreError::invalid, "thiếu trạng thái"),
            "Gói chạy không hợp lệ: thiếu trạng thái");
  EXPECT_EQ(runtime_store_error_message(RuntimeStoreError::json, "expected value at line 1 column 1"),
            "Không đọc được trạng thái gói chạy: expected value at line 1 column 1");
}

TEST(RuntimeStoreTest, SlotFoldersLieUnderTheBundlesFolder) {
  EXPECT_EQ(slot_folder("/data/bundles", Slot::a), fs::path("/data/bundles/slots/a"));
  EXPECT_EQ(slot_folder("/data/bundles", Slot::b), fs::path("/data/bundles/slots/b"));
}

// Two saves leave no temporary file behind, and the state file ends with mode 0644.
TEST(RuntimeStoreTest, SavingTwiceLeavesOneStateFileWithTheWrittenBytesAndNothingElse) {
  testing::TempFolder bundles;
  ASSERT_TRUE(save_persisted_state({bundles.path(), kSavedPendingB}).ok());
  ASSERT_TRUE(save_persisted_state({bundles.path(), kConfirmedA}).ok());
  EXPECT_EQ(testing::folder_entries(bundles.path()), std::vector<std::string>{"state.json"});
  EXPECT_EQ(testing::file_text(bundles / "state.json"), kConfirmedAText);
  struct stat file {};
  ASSERT_EQ(::stat((bundles / "state.json").c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0644u);
}

// The hard link keeps the old inode reachable; its unchanged bytes show that the save replaced the
// name with a new file.
TEST(RuntimeStoreTest, SavingPutsANewFileInPlaceRatherThanRewritingTheOldOne) {
  testing::TempFolder bundles;
  ASSERT_TRUE(save_persisted_state({bundles.path(), kSavedPendingB}).ok());
  // A second name of the old file sees what the old file held throughout.
  fs::create_hard_link(bundles / "state.json", bundles / "old");
  ASSERT_TRUE(save_persisted_state({bundles.path(), kConfirmedA}).ok());
  EXPECT_EQ(testing::file_text(bundles / "old"), persisted_state_text(kSavedPendingB));
  EXPECT_EQ(testing::file_text(bundles / "state.json"), kConfirmedAText);
}

// A shell killed while saving leaves its temporary file: the next save
// removes it, though never the file of a save still at work (another shell's
// on the same folder).
TEST(RuntimeStoreTest, SavingRemovesWhatKilledSavesLeftButNotWhatASaveAtWorkWrites) {
  testing::TempFolder bundles;
  ASSERT_TRUE(save_persisted_state({bundles.path(), kSavedPendingB}).ok());
  // A temporary file that no one locks, as a killed save would leave it.
  const std::string killed = ".state." + random_uuid_v4() + ".tmp";
  std::ofstream(bundles / killed) << "{\n  \"activeSlot\": \"b\",";
  const std::string at_work = ".state." + random_uuid_v4() + ".tmp";
  // Holding a FileLock on this file stands for a save still at work. writing stays alive across
  // the save so the lock is held.
  auto writing = FileLock::create(bundles / at_work);
  ASSERT_TRUE(writing) << writing.error();

  ASSERT_TRUE(save_persisted_state({bundles.path(), kConfirmedA}).ok());
  EXPECT_EQ(testing::folder_entries(bundles.path()), (std::vector<std::string>{at_work, "state.json"}));
  EXPECT_EQ(testing::file_text(bundles / "state.json"), kConfirmedAText);
}

TEST(RuntimeStoreTest, SavingFailuresAreReportedWithTheirTexts) {
  testing::TempFolder folder;
  // No state to save gives the invalid-bundle error and writes nothing.
  auto without_state = save_persisted_state({folder.path(), std::nullopt});
  ASSERT_FALSE(without_state.ok());
  EXPECT_EQ(without_state.error(), "Gói chạy không hợp lệ: thiếu trạng thái");
  EXPECT_TRUE(testing::folder_entries(folder.path()).empty());

  // A missing bundles folder fails with the io prefix and the system's text.
  auto no_folder = save_persisted_state({folder / "missing", kConfirmedA});
  ASSERT_FALSE(no_folder.ok());
  EXPECT_EQ(no_folder.error(), "Lỗi tệp gói chạy: No such file or directory");

  // A folder with content where state.json belongs cannot be replaced. Only state.json remains
  // afterwards, so the temporary file is removed.
  fs::create_directories(folder / "state.json/inside");
  auto folder_in_place = save_persisted_state({folder.path(), kConfirmedA});
  ASSERT_FALSE(folder_in_place.ok());
  EXPECT_TRUE(folder_in_place.error().starts_with("Lỗi tệp gói chạy: ")) << folder_in_place.error();
  EXPECT_EQ(testing::folder_entries(folder.path()), std::vector<std::string>{"state.json"});
}

// value() shows that the read itself succeeds each time. A cut-off text, a folder and a named pipe
// all read as none, the pipe without blocking.
TEST(RuntimeStoreTest, ReadingGivesTheStateOrNoneForAnythingButAValidRegularFile) {
  testing::TempFolder bundles;
  EXPECT_EQ(read_persisted_state(bundles.path()).value(), std::nullopt);

  testing::write_text(bundles / "state.json", kConfirmedAText);
  EXPECT_EQ(read_persisted_state(bundles.path()).value(), kConfirmedA);

  testing::write_text(bundles / "state.json", "{\"activeSlot\":");
  EXPECT_EQ(read_persisted_state(bundles.path()).value(), std::nullopt);

  fs::remove(bundles / "state.json");
  fs::create_directory(bundles / "state.json");
  EXPECT_EQ(read_persisted_state(bundles.path()).value(), std::nullopt);

  fs::remove(bundles / "state.json");
  ASSERT_EQ(::mkfifo((bundles / "state.json").c_str(), 0644), 0);
  EXPECT_EQ(read_persisted_state(bundles.path()).value(), std::nullopt);
}

// On success both the store's state and the file change; when the save fails, the store keeps its
// previous state.
TEST(RuntimeStoreTest, ACommittedStateReachesMemoryOnlyOnceSaved) {
  testing::TempFolder folder;
  const fs::path bundles = folder / "bundles";
  fs::create_directory(bundles);
  RuntimeStore store{bundles, kSavedPendingB};

  ASSERT_TRUE(commit_persisted_state(store, kConfirmedA).ok());
  EXPECT_EQ(store.state, kConfirmedA);
  EXPECT_EQ(read_persisted_state(bundles).value(), kConfirmedA);

  fs::remove_all(bundles);
  auto failed = commit_persisted_state(store, kSavedPendingB);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Lỗi tệp gói chạy: No such file or directory");
  EXPECT_EQ(store.state, kConfirmedA);
}

}  // namespace
}  // namespace clipmora
