// The locks that keep two installations of one component apart, and the
// one writer of tools/installed.json.

#include "components/install_locks.h"
#include "components/tool_installation.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <future>
#include <latch>
#include <thread>
#include <vector>

#include "support/fake_tools.h"
#include "support/project_fixtures.h"
#include "testing/temp_folder.h"
#include "support/test_update_server.h"
#include "testing/zip_writer.h"
#include "testing/waiting.h"

namespace clipmora {
namespace {

// Checks InstallLocks and ToolInstaller under concurrent use. Threads take overlapping sets of
// paths through InstallLocks::hold and count, per path, how many of them are inside at once. A
// held server response keeps one component's download open while another component installs into
// the same download folder. Eight threads record tools at the same time, after which
// installed.json must list every one of them. Threads start together behind a std::latch so that
// their calls contend.
TEST(InstallLocksConcurrency, HoldersOfACommonPathNeverOverlapAndNeverWaitForEachOther) {
  InstallLocks locks;
  const std::array<std::filesystem::path, 3> paths = {"/d/tools/download/ffmpeg-7.1.part", "/d/tools/ffmpeg.new",
                                                      "/d/tools/ffmpeg"};
  // One counter per path, holding the number of threads inside a hold that covers it; a value
  // above zero on entry is an overlap.
  std::array<std::atomic<int>, 3> inside{};
  std::atomic<int> overlaps{0};
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Two of the three paths, each thread its own pair and order, spelt
      // differently: the order of taking them is the lock table's.
      const std::size_t first = static_cast<std::size_t>(t) % 3;
      // Pairs run both ways round. t = 0 takes paths 0 and 1, t = 4 takes 1 and 0, t = 3 takes 0
      // and 2, and t = 5 takes 2 and 1, so two threads can ask for the same two paths in opposite
      // orders.
      const std::size_t second = (first + 1 + static_cast<std::size_t>(t) / 3 % 2) % 3;
      // For t = 0 this is "/d/tools/./ffmpeg.new". The overlap count on `second` stays zero only
      // if the lock table treats it as the same path as "/d/tools/ffmpeg.new".
      const std::filesystem::path unusual = paths[second].parent_path() / "." / paths[second].filename();
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        const auto held = locks.hold({paths[first], unusual});
        for (std::size_t p : {first, second}) {
          // fetch_add returns the count before this thread arrived, so a non-zero result means
          // another holder of the same path is already inside.
          if (inside[p].fetch_add(1) != 0) ++overlaps;
        }
        // The counters are lowered while `held` is still in scope, so every overlap counted
        // happened between two holds.
        for (std::size_t p : {first, second}) inside[p].fetch_sub(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(overlaps, 0);
  // Nothing is left held.
  EXPECT_FALSE(locks.hold({paths[0], paths[1], paths[2]}).waited());
}

TEST(InstallLocksConcurrency, APartFileBeingWrittenIsNotTakenForAnOldVersion) {
  testing::TempFolder temp;
  testing::TestUpdateServer update_server(temp.path());
  const DeploymentSettings deployment = update_server.deployment();
  const UpdateClient client(deployment);
  ComponentInstaller installer(client);
  const std::filesystem::path tools = temp / "data" / "tools";
  // Each component installs into tools/<id>, but both share tools/download, where the part files
  // of every running install lie side by side.
  auto install = [&](const Component& component) {
    return installer.install(component, tools / component.id, tools / "download", [](DownloadProgress) {}, {},
                             [](bool) { return true; });
  };
  // "ffmpeg-extra-1.part" reads like FFmpeg's part file of a version "extra-1".
  const std::string archive = testing::zip_archive({{"bin/tool", "x"}});
  const Component extra = update_server.serve_component("ffmpeg-extra", "1", archive, 1, testing::PartLayout::files);
  const Component ffmpeg = update_server.serve_component("ffmpeg", "7.1", archive, 1, testing::PartLayout::files);
  const std::string held_part = "/components/ffmpeg-extra-1/part-0";
  // Requests for ffmpeg-extra's only part are held by the server, so its install stays
  // mid-download until release().
  update_server.server().set_faults(held_part, {.hold = true});

  auto extra_installed = std::async(std::launch::async, [&] { return install(extra); });
  ASSERT_TRUE(update_server.server().wait_for_requests(held_part, 1));  // its part file is open and reserved
  // Runs on this thread while ffmpeg-extra's download is paused. If it waited for that install, it
  // could not return before release(); if it removed that part file, the extra install would fail
  // later.
  auto ffmpeg_installed = install(ffmpeg);
  update_server.server().release();
  ASSERT_TRUE(ffmpeg_installed) << ffmpeg_installed.error();
  // A bounded wait, so an install that never finishes fails the test instead of blocking it.
  ASSERT_EQ(extra_installed.wait_for(testing::kPatience), std::future_status::ready);
  auto extra_result = extra_installed.get();
  ASSERT_TRUE(extra_result) << extra_result.error();
  EXPECT_TRUE(std::filesystem::exists(tools / "ffmpeg-extra" / "bin" / "tool"));
}

TEST(InstalledToolsConcurrency, ToolsRecordedAtOnceAreAllKept) {
  testing::TempFolder temp;
  const EngineDirectories directories = testing::directories_under(temp.path());
  const DeploymentSettings deployment = testing::offline_deployment();
  const UpdateClient client(deployment);
  ComponentInstaller component_installer(client);
  InstalledToolDirs tool_dirs;
  testing::FakeTools tools;
  ToolInstaller installer(directories, component_installer, tool_dirs, tools);

  constexpr int kThreads = 8;
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < 10; ++round) {
        const std::string id = "tool-" + std::to_string(t) + "-" + std::to_string(round);
        // Ids are distinct across threads and rounds, such as "tool-3-7", so no record replaces
        // another.
        EXPECT_TRUE(installer.record_installed_tool(id, "1", temp / id));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // 8 threads times 10 rounds gives 80 entries, so any record lost between concurrent writers of
  // installed.json lowers the count.
  EXPECT_EQ(read_installed_tools(directories.data_dir).size(), 80u);
}

}  // namespace
}  // namespace clipmora
