/*
 * Checks how a start picks and prepares its runtime slot. decide_boot_slot is tested as a pure
 * function over a table of states. prepare_runtime_slots runs on real folders in a TempFolder, and
 * each test reads back the returned action, the active slot folder, the slot contents and the
 * saved state file. HotInstalledSlotTest starts from what a hot install into slot b leaves, and
 * the disk-full case runs in a forked child with a small file system of its own.
 */
#include "slots/boot_slot.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "slots/shell_state.h"
#include "support/slot_printers.h"
#include "support/test_bundles.h"
#include "testing/file_contents.h"
#include "testing/forked_child.h"
#include "testing/temp_folder.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

// The rows give the order of the rules. No state or an unusable slot reseeds slot a. A bootstrap
// newer than the runtime version reseeds with the bootstrap's version. A pending health check
// trial-boots once, then rolls back if the boot was already attempted. Anything else keeps the
// state.
TEST(DecideBootSlotTest, TakesTheFirstRuleThatApplies) {
  struct Case {
    std::string name;
    std::optional<PersistedState> state;
    bool active_usable;
    bool last_known_good_usable;
    std::string bootstrap_version;
    BootAction action;
    PersistedState after;
  };
  // Fields in order: active slot, last known good slot, their two versions, pending health check,
  // boot attempted.
  const PersistedState seeded{Slot::a, Slot::a, "0.2.0", "0.2.0", false, false};
  const PersistedState confirmed_b{Slot::b, Slot::b, "0.3.1", "0.3.1", false, false};
  const PersistedState installed_b{Slot::b, Slot::a, "0.3.1", "0.2.0", true, false};
  const PersistedState tried_b{Slot::b, Slot::a, "0.3.1", "0.2.0", true, true};
  // Attempted without pending is not what a trial boot writes, and the table expects it to be kept
  // unchanged.
  const PersistedState hand_edited{Slot::b, Slot::a, "0.3.1", "0.2.0", false, true};
  // A 0.3.1-beta bootstrap is not newer than 0.3.1, and a runtime version starting with a letter
  // leads to a reseed. An installed slot older than the bootstrap is reseeded before any trial
  // boot.
  const std::vector<Case> cases = {
      {"no state", std::nullopt, true, true, "0.2.0", BootAction::reseed, seeded},
      {"no state, slots unusable", std::nullopt, false, false, "0.2.0", BootAction::reseed, seeded},
      {"active slot unusable", confirmed_b, false, true, "0.2.0", BootAction::reseed, seeded},
      {"last known good slot unusable", installed_b, true, false, "0.2.0", BootAction::reseed, seeded},
      {"bootstrap newer than slot b", confirmed_b, true, true, "0.4.0", BootAction::reseed,
       PersistedState{Slot::a, Slot::a, "0.4.0", "0.4.0", false, false}},
      {"bootstrap equal", confirmed_b, true, true, "0.3.1", BootAction::keep, confirmed_b},
      {"bootstrap older", confirmed_b, true, true, "0.2.0", BootAction::keep, confirmed_b},
      {"bootstrap equal but for a suffix", confirmed_b, true, true, "0.3.1-beta", BootAction::keep, confirmed_b},
      {"runtime version starting with a letter", PersistedState{Slot::b, Slot::b, "v1.0.0", "v1.0.0", false, false},
       true, true, "0.2.0", BootAction::reseed, seeded},
      {"installed slot older than the bootstrap", installed_b, true, true, "0.4.0", BootAction::reseed,
       PersistedState{Slot::a, Slot::a, "0.4.0", "0.4.0", false, false}},
      {"confirmed", seeded, true, true, "0.2.0", BootAction::keep, seeded},
      {"installed, not yet booted", installed_b, true, true, "0.2.0", BootAction::trial_boot, tried_b},
      {"booted once, never confirmed", tried_b, true, true, "0.2.0", BootAction::roll_back,
       PersistedState{Slot::a, Slot::a, "0.2.0", "0.2.0", false, false}},
      {"attempted without pending", hand_edited, true, true, "0.2.0", BootAction::keep, hand_edited},
  };
  for (const auto& c : cases) {
    const BootDecision decision = decide_boot_slot(c.state, c.active_usable, c.last_known_good_usable,
                                                   c.bootstrap_version);
    EXPECT_EQ(decision.action, c.action) << c.name;
    EXPECT_EQ(decision.state, c.after) << c.name;
  }
}

// A shell's folders: the bootstrap bundle beside the program, the bundles
// folder in the application data folder.
class PrepareRuntimeSlotsTest : public ::testing::Test {
 protected:
  // The application version, which a seed records when the bootstrap bundle has no version of its
  // own.
  Result<PreparedSlots> start() { return prepare_runtime_slots(bootstrap, bundles, "0.2.0"); }

  // A failed start is reported, yet an empty PreparedSlots is returned so the test runs on to its
  // other expectations.
  PreparedSlots started() {
    auto prepared = start();
    if (!prepared) ADD_FAILURE() << prepared.error();
    return prepared ? std::move(prepared).value() : PreparedSlots{};
  }

  fs::path slot(std::string_view letter) const { return bundles / "slots" / letter; }
  // Throughout these tests value() expects the read itself to succeed; a missing or broken file
  // comes back as an empty optional.
  std::optional<PersistedState> saved_state() const { return read_persisted_state(bundles).value(); }
  void save_state(const PersistedState& state) const { ASSERT_TRUE(save_persisted_state({bundles, state}).ok()); }

  // Declared first: members initialise in declaration order, so the paths below can be built from
  // folder.
  testing::TempFolder folder;
  fs::path bootstrap = folder / "program/bundle-bootstrap";
  fs::path bundles = folder / "data/com.tevanor.clipmora/bundles";
};

// The saved versions are the bootstrap's 0.2.5, not the 0.2.0 from start(). Slot b is made empty,
// and the owner execute bit on the engine program survives the copy.
TEST_F(PrepareRuntimeSlotsTest, AFirstStartSeedsSlotAFromTheBootstrapBundle) {
  testing::write_bundle(bootstrap, "0.2.5", "<p>khởi đầu</p>");

  const PreparedSlots prepared = started();

  EXPECT_EQ(prepared.action, BootAction::reseed);
  EXPECT_EQ(prepared.active_slot_folder, slot("a"));
  EXPECT_EQ(testing::tree_listing(slot("a")), testing::tree_listing(bootstrap));
  EXPECT_TRUE(fs::is_directory(slot("b")));
  EXPECT_TRUE(testing::folder_entries(slot("b")).empty());
  // Exact bytes: two-space indent, this key order and no newline after the closing brace.
  EXPECT_EQ(testing::file_text(bundles / "state.json"),
            "{\n"
            "  \"activeSlot\": \"a\",\n"
            "  \"lastKnownGoodSlot\": \"a\",\n"
            "  \"runtimeVersion\": \"0.2.5\",\n"
            "  \"lastKnownGoodVersion\": \"0.2.5\",\n"
            "  \"pendingHealthCheck\": false,\n"
            "  \"bootAttempted\": false\n"
            "}");
  EXPECT_EQ(prepared.store.bundles, bundles);
  EXPECT_EQ(prepared.store.state, saved_state());
  struct stat engine {};
  ASSERT_EQ(::stat((slot("a") / "engine/clipmora-engine").c_str(), &engine), 0);
  EXPECT_NE(engine.st_mode & S_IXUSR, 0u);
}

// A keep neither recopies slot a nor rewrites the state file with different bytes.
TEST_F(PrepareRuntimeSlotsTest, ASecondStartKeepsTheSlotAndWritesTheSameState) {
  testing::write_bundle(bootstrap, "0.2.5", "<p>khởi đầu</p>");
  started();
  const std::string first = testing::file_text(bundles / "state.json");
  // A file the copy would have removed shows that slot a is not copied again.
  testing::write_text(slot("a") / "ui/cached.js", "kept");

  const PreparedSlots prepared = started();

  EXPECT_EQ(prepared.action, BootAction::keep);
  EXPECT_EQ(testing::file_text(bundles / "state.json"), first);
  EXPECT_EQ(testing::file_text(slot("a") / "ui/cached.js"), "kept");
}

TEST_F(PrepareRuntimeSlotsTest, ABootstrapBundleWithoutItsRecordSeedsTheApplicationVersion) {
  testing::write_bundle(bootstrap, "", "<p>khởi đầu</p>");
  const PreparedSlots prepared = started();
  EXPECT_EQ(saved_state(), (PersistedState{Slot::a, Slot::a, "0.2.0", "0.2.0", false, false}));
  EXPECT_EQ(prepared.store.state, saved_state());
}

// 0.4.0 beats the active 0.3.1, so slot a is overwritten and made active and last known good,
// while slot b keeps its files.
TEST_F(PrepareRuntimeSlotsTest, ANewerBootstrapBundleReseedsSlotAEvenWhenSlotBIsActive) {
  testing::write_bundle(bootstrap, "0.4.0", "<p>mới cài</p>");
  testing::write_bundle(slot("a"), "0.3.0", "<p>a cũ</p>");
  testing::write_bundle(slot("b"), "0.3.1", "<p>b</p>");
  save_state({Slot::b, Slot::b, "0.3.1", "0.3.1", false, false});

  const PreparedSlots prepared = started();

  EXPECT_EQ(prepared.action, BootAction::reseed);
  EXPECT_EQ(prepared.active_slot_folder, slot("a"));
  EXPECT_EQ(testing::bundle_page(slot("a")), "<p>mới cài</p>");
  EXPECT_EQ(testing::bundle_page(slot("b")), "<p>b</p>");
  EXPECT_EQ(saved_state(), (PersistedState{Slot::a, Slot::a, "0.4.0", "0.4.0", false, false}));
}

TEST_F(PrepareRuntimeSlotsTest, AnEqualBootstrapVersionCopiesNothing) {
  testing::write_bundle(bootstrap, "0.3.1", "<p>khởi đầu</p>");
  testing::write_bundle(slot("a"), "0.2.0", "<p>a</p>");
  testing::write_bundle(slot("b"), "0.3.1", "<p>b</p>");
  const PersistedState confirmed_b{Slot::b, Slot::b, "0.3.1", "0.3.1", false, false};
  save_state(confirmed_b);

  const PreparedSlots prepared = started();

  EXPECT_EQ(prepared.action, BootAction::keep);
  EXPECT_EQ(prepared.active_slot_folder, slot("b"));
  EXPECT_EQ(testing::bundle_page(slot("a")), "<p>a</p>");
  EXPECT_EQ(saved_state(), confirmed_b);
}

// Slot b at 0.3.1 is active and pending a health check, slot a at 0.2.0 is last known good, and no
// boot has been attempted yet.
class HotInstalledSlotTest : public PrepareRuntimeSlotsTest {
 protected:
  // What a hot install into slot b leaves behind.
  void SetUp() override {
    testing::write_bundle(bootstrap, "0.2.0", "<p>khởi đầu</p>");
    testing::write_bundle(slot("a"), "0.2.0", "<p>a</p>");
    testing::write_bundle(slot("b"), "0.3.1", "<p>b mới</p>");
    save_state({Slot::b, Slot::a, "0.3.1", "0.2.0", true, false});
  }
};

// The first start marks the boot attempted before booting slot b. With no confirmation in between,
// the second start rolls back to slot a and rewrites only the state, so both slots keep their
// files.
TEST_F(HotInstalledSlotTest, TheNextStartTriesTheNewSlotOnceAndTheOneAfterRollsBack) {
  const PreparedSlots tried = started();
  EXPECT_EQ(tried.action, BootAction::trial_boot);
  EXPECT_EQ(tried.active_slot_folder, slot("b"));
  EXPECT_EQ(saved_state(), (PersistedState{Slot::b, Slot::a, "0.3.1", "0.2.0", true, true}));

  const PreparedSlots rolled_back = started();
  EXPECT_EQ(rolled_back.action, BootAction::roll_back);
  EXPECT_EQ(rolled_back.active_slot_folder, slot("a"));
  EXPECT_EQ(saved_state(), (PersistedState{Slot::a, Slot::a, "0.2.0", "0.2.0", false, false}));
  EXPECT_EQ(testing::bundle_page(slot("a")), "<p>a</p>");
  EXPECT_EQ(testing::bundle_page(slot("b")), "<p>b mới</p>");
}

TEST_F(HotInstalledSlotTest, AConfirmedTrialBootIsKeptAtTheNextStart) {
  PreparedSlots tried = started();
  ASSERT_EQ(tried.action, BootAction::trial_boot);
  // The status built from the trial-boot store reports the pending check; marking the runtime
  // healthy then saves slot b as confirmed.
  RuntimeStatus status = runtime_status_of_state(tried.store);
  EXPECT_TRUE(status.pending_health_check);
  ShellState shell(std::move(tried.store), std::move(status));
  ASSERT_TRUE(mark_runtime_healthy(shell).ok());

  const PreparedSlots kept = started();
  EXPECT_EQ(kept.action, BootAction::keep);
  EXPECT_EQ(kept.active_slot_folder, slot("b"));
  EXPECT_EQ(saved_state(), (PersistedState{Slot::b, Slot::b, "0.3.1", "0.3.1", false, false}));
}

// Slot b without its entry page counts as unusable, so a reseed from the bootstrap replaces both
// the trial boot and slot a's own page.
TEST_F(HotInstalledSlotTest, AnActiveSlotWithoutItsEntryPageIsReplacedByASeed) {
  fs::remove(slot("b") / "ui/index.html");
  const PreparedSlots prepared = started();
  EXPECT_EQ(prepared.action, BootAction::reseed);
  EXPECT_EQ(prepared.active_slot_folder, slot("a"));
  EXPECT_EQ(testing::bundle_page(slot("a")), "<p>khởi đầu</p>");
  EXPECT_EQ(saved_state(), (PersistedState{Slot::a, Slot::a, "0.2.0", "0.2.0", false, false}));
}

// A cut-off state file reads as no state, which reseeds as a first start does.
TEST_F(HotInstalledSlotTest, AStateThatIsNotValidJsonIsReplacedByASeed) {
  testing::write_text(bundles / "state.json", "{\"activeSlot\": \"b\",");
  const PreparedSlots prepared = started();
  EXPECT_EQ(prepared.action, BootAction::reseed);
  EXPECT_EQ(saved_state(), (PersistedState{Slot::a, Slot::a, "0.2.0", "0.2.0", false, false}));
}

// This state alone would trial-boot slot b. Yet the start fails on the bootstrap's missing engine
// and names its full path, and neither the state file nor slot a changes.
TEST_F(HotInstalledSlotTest, ABootstrapBundleWithoutTheEngineStopsTheStartAndTouchesNothing) {
  fs::remove(bootstrap / "engine/clipmora-engine");
  const std::string state_before = testing::file_text(bundles / "state.json");
  const auto slot_a_before = testing::tree_listing(slot("a"));

  auto prepared = start();

  ASSERT_FALSE(prepared.ok());
  EXPECT_EQ(prepared.error(), "Gói chạy không hợp lệ: thiếu " + (bootstrap / "engine/clipmora-engine").string());
  EXPECT_EQ(testing::file_text(bundles / "state.json"), state_before);
  EXPECT_EQ(testing::tree_listing(slot("a")), slot_a_before);
}

// Slot b without its engine forces a reseed, and the named pipe in the bootstrap fails the copy.
// The old state bytes remain, so the state is saved only after a good copy.
TEST_F(HotInstalledSlotTest, ACopyThatFailsStopsTheStartAndLeavesTheStateFileAlone) {
  fs::remove(slot("b") / "engine/clipmora-engine");
  ASSERT_EQ(::mkfifo((bootstrap / "ui/pipe").c_str(), 0644), 0);
  const std::string state_before = testing::file_text(bundles / "state.json");

  auto prepared = start();

  ASSERT_FALSE(prepared.ok());
  EXPECT_EQ(prepared.error(), "Lỗi tệp gói chạy: Operation not supported");
  EXPECT_EQ(testing::file_text(bundles / "state.json"), state_before);
}

// The child's exit code when the small file system cannot be set up, turned into a skip.
constexpr int kCannotArrange = 77;

// The folder on a file system of 256 KiB of its own: a tmpfs mounted over it
// in a mount namespace of the child's own.
bool mount_small_file_system(const fs::path& folder) {
  // Mounts are made private in the new namespace so the tmpfs stays out of the parent's. Lacking
  // the rights, the first failing call ends the chain with false.
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") == 0;
}

// 1 MiB cannot fit in 256 KiB, so the seed runs out of room. The system's error text must come
// through, and no state file may be written.
TEST_F(PrepareRuntimeSlotsTest, AFirstStartOnADiskWithoutRoomSaysWhatTheDiskSaid) {
  testing::write_bundle(bootstrap, "0.2.5", "<p>khởi đầu</p>");
  testing::write_text(bootstrap / "engine/scripts/model.bin", std::string(1024 * 1024, 'm'));
  const fs::path data = bundles.parent_path();
  fs::create_directories(data);

  // The child is forked so the mount never touches the test process; only its exit status comes
  // back.
  const auto exit_code = testing::exit_status_in_forked_child([&] {
    if (!mount_small_file_system(data)) return kCannotArrange;
    auto prepared = start();
    const std::string expected = "Lỗi tệp gói chạy: No space left on device";
    if (!prepared.ok() && prepared.error() == expected && !fs::exists(bundles / "state.json")) return 0;
    std::fprintf(stderr, "the start answered: %s\n", prepared.ok() ? "success" : prepared.error().c_str());
    return 1;
  });
  if (exit_code == kCannotArrange) GTEST_SKIP() << "no file system of its own can be mounted here";
  EXPECT_EQ(exit_code, 0);
}

// A plain file at the bundles path makes creating the slot folders fail.
TEST_F(PrepareRuntimeSlotsTest, SlotFoldersThatCannotBeMadeStopTheStart) {
  testing::write_bundle(bootstrap, "0.2.0", "<p>khởi đầu</p>");
  testing::write_text(bundles, "a file where the bundles folder belongs");
  auto prepared = start();
  ASSERT_FALSE(prepared.ok());
  EXPECT_EQ(prepared.error(), "Lỗi tệp gói chạy: Not a directory");
}

}  // namespace
}  // namespace clipmora
