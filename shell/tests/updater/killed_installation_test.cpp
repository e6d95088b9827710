// A hot install killed outright at each of its steps: the shell's side runs
// in a program of its own (install_runner), the test kills it once the step
// shows on disk, and then starts as the shell does. That start must boot a
// usable slot, and the confirmed bundle must still be there to fall back to.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "platform/process.h"
#include "slots/boot_slot.h"
#include "slots/bundle_folders.h"
#include "slots/bundle_info.h"
#include "testing/digests.h"
#include "testing/file_contents.h"
#include "testing/test_paths.h"
#include "testing/zip_writer.h"
#include "updater/support/install_fixture.h"

namespace clipmora::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using Tree = std::map<std::string, std::string>;

// The confirmed bundle in slot a, and the release that replaces it: many
// small files, so that each step of the install lasts long enough to be seen.
Tree bundle_tree(const std::string& version, const std::string& page) {
  Tree tree{{"bundle.json", R"({"version":")" + version + R"("})"},
            {"ui/index.html", page},
            {"engine/clipmora-engine", "#!/bin/sh\n"}};
  for (int i = 0; i < 1200; ++i) {
    tree["ui/assets/part-" + std::to_string(i) + ".js"] = std::string(2048, static_cast<char>('a' + i % 26));
  }
  return tree;
}

std::string archive_of(const Tree& tree) {
  std::vector<ZipEntry> entries;
  for (const auto& [name, data] : tree) {
    entries.push_back({name, data, name.starts_with("engine/") ? 0100755u : 0100644u});
  }
  return zip_archive(entries);
}

void write_tree(const fs::path& folder, const Tree& tree) {
  for (const auto& [name, data] : tree) {
    fs::create_directories((folder / name).parent_path());
    std::ofstream(folder / name, std::ios::binary) << data;
    if (name.starts_with("engine/")) fs::permissions(folder / name, fs::perms::owner_all, fs::perm_options::add);
  }
}

std::size_t entries_below(const fs::path& folder) {
  std::error_code error;
  std::size_t count = 0;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) ++count;
  return count;
}

// How many get_app_info requests the stand-in engines have read.
int app_info_requests(const fs::path& engine_folder) {
  int count = 0;
  std::error_code error;
  for (fs::directory_iterator it(engine_folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->path().filename().string().starts_with("fake-engine-")) continue;
    const std::string records = file_text(it->path());
    for (std::size_t at = records.find("get_app_info"); at != std::string::npos;
         at = records.find("get_app_info", at + 1)) {
      ++count;
    }
  }
  return count;
}

class KilledInstallTest : public ::testing::Test {
 protected:
  KilledInstallTest() {
    // Slot a holds the confirmed 1.3.9; the bootstrap bundle beside the
    // shell is an older one, which must never come back in its place.
    write_tree(bundles_ / "slots" / "a", confirmed_);
    fs::create_directories(bundles_ / "slots" / "b");
    std::ofstream(bundles_ / "state.json")
        << R"({"activeSlot":"a","lastKnownGoodSlot":"a","runtimeVersion":"1.3.9",)"
           R"("lastKnownGoodVersion":"1.3.9","pendingHealthCheck":false,"bootAttempted":false})";
    write_tree(bootstrap_, bundle_tree("1.3.0", "<h1>Bản cài sẵn</h1>"));
    fs::create_directories(engine_);
    // The check after the state is saved is never answered: the install
    // waits there until it is killed.
    std::ofstream(engine_ / "app-info.jsonl") << "{\"activeRenderJobs\":0}\n\"never\"\n";
    const std::string archive = archive_of(release_);
    updates_.server().serve("/bundles/1.4.0.zip", archive);
    updates_.publish(manifest_json(release_json("1.4.0", "bundles/1.4.0.zip", archive.size(), sha256_of(archive)),
                                   release_json("0.2.0", "win/Setup.sh", 10, std::string(64, '0'))));
    // About a second and a half of download.
    updates_.server().set_faults("/bundles/1.4.0.zip", ServedFaults{.piece_delay = 8ms});
  }

  // Runs the install and kills it as soon as `reached` holds (checked every
  // millisecond); false when the install ended or 60 s passed first.
  bool kill_when(const std::function<bool()>& reached) {
    ProcessCommand command;
    command.program = CLIPMORA_INSTALL_RUNNER_PATH;
    command.arguments = {data_.string(), bootstrap_.string(), "1.4.0"};
    command.own_process_group = true;
    auto runner = start_process(command);
    if (!runner) {
      ADD_FAILURE() << runner.error();
      return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + testing::kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (reached()) {
        runner->kill();
        return true;
      }
      auto ended = runner->wait_for(1ms);
      if (!ended || ended->has_value()) return false;
    }
    runner->kill();
    return false;
  }

  // The next start, as the shell makes it: the slot it boots must be usable
  // and hold the version the state names; slot a must still hold the
  // confirmed bundle, and be what a start without confirmation falls back to.
  void expect_a_usable_start() {
    auto start = prepare_runtime_slots(bootstrap_, bundles_, "0.2.0");
    ASSERT_TRUE(start) << start.error();
    const PersistedState& state = *start->store.state;
    EXPECT_TRUE(validate_bundle_directory(start->active_slot_folder).ok());
    const auto booted = read_bundle_info(start->active_slot_folder);
    ASSERT_TRUE(booted.has_value());
    EXPECT_EQ(booted->version, state.runtime_version);
    EXPECT_EQ(state.last_known_good_slot, Slot::a);
    EXPECT_EQ(tree_of(bundles_ / "slots" / "a"), confirmed_) << "the confirmed bundle was lost";
    if (state.active_slot == Slot::b) {
      EXPECT_EQ(start->action, BootAction::trial_boot);
      EXPECT_EQ(tree_of(bundles_ / "slots" / "b"), release_);
      auto unconfirmed = prepare_runtime_slots(bootstrap_, bundles_, "0.2.0");
      ASSERT_TRUE(unconfirmed) << unconfirmed.error();
      EXPECT_EQ(unconfirmed->action, BootAction::roll_back);
      EXPECT_EQ(unconfirmed->store.state->active_slot, Slot::a);
    } else {
      EXPECT_EQ(start->action, BootAction::keep);
      EXPECT_EQ(state.runtime_version, "1.3.9");
    }
  }

  UpdateServerFixture updates_;
  const fs::path data_ = updates_.data_folder();
  const fs::path bundles_ = data_ / "bundles";
  const fs::path engine_ = data_ / "engine";
  const fs::path bootstrap_ = updates_.root() / "bootstrap";
  const Tree confirmed_ = bundle_tree("1.3.9", "<h1>Bản đã xác nhận</h1>");
  const Tree release_ = bundle_tree("1.4.0", "<h1>Bản mới</h1>");
};

TEST_F(KilledInstallTest, DuringTheDownload) {
  const fs::path archive = data_ / "updates" / "bundle-1.4.0.zip";
  ASSERT_TRUE(kill_when([&] {
    std::error_code error;
    return fs::file_size(archive, error) > 64 * 1024 && !error;
  }));
  expect_a_usable_start();
}

TEST_F(KilledInstallTest, DuringTheExtraction) {
  ASSERT_TRUE(kill_when([&] { return entries_below(data_ / "updates" / "staging") > 20; }));
  expect_a_usable_start();
}

TEST_F(KilledInstallTest, DuringTheCopyIntoTheInactiveSlot) {
  ASSERT_TRUE(kill_when([&] { return entries_below(bundles_ / "slots" / "b") > 20; }));
  expect_a_usable_start();
}

TEST_F(KilledInstallTest, AfterTheStateIsSaved) {
  ASSERT_TRUE(kill_when([&] { return app_info_requests(engine_) >= 2; }));
  EXPECT_NE(file_text(bundles_ / "state.json").find("\"activeSlot\": \"b\""), std::string::npos);
  expect_a_usable_start();
}

// Between the copy and the save there is nothing to watch on disk: kills at
// moments spread over the install's length land on either side of it.
TEST_F(KilledInstallTest, AtMomentsSpreadOverTheWholeInstall) {
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(kill_when([&] { return app_info_requests(engine_) >= 2; }));
  const auto length = std::chrono::steady_clock::now() - started;
  for (int step = 1; step <= 8; ++step) {
    SCOPED_TRACE("killed after " + std::to_string(step) + "/9 of the install");
    // Back to the confirmed slot a, nothing of the earlier run left.
    fs::remove_all(bundles_ / "slots" / "b");
    fs::remove_all(data_ / "updates");
    fs::create_directories(bundles_ / "slots" / "b");
    std::ofstream(bundles_ / "state.json")
        << R"({"activeSlot":"a","lastKnownGoodSlot":"a","runtimeVersion":"1.3.9",)"
           R"("lastKnownGoodVersion":"1.3.9","pendingHealthCheck":false,"bootAttempted":false})";
    const auto kill_at = std::chrono::steady_clock::now() + length * step / 9;
    kill_when([&] { return std::chrono::steady_clock::now() >= kill_at; });
    expect_a_usable_start();
  }
}

}  // namespace
}  // namespace clipmora::testing
