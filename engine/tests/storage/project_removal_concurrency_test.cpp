// Requests racing for one project: deletions of it, loads and listings that
// all find it still in the older single-file layout, and listings while
// another engine deletes projects.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "json/json_record.h"
#include "storage/project_list.h"
#include "storage/project_store.h"
#include "support/project_fixtures.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

constexpr int kRequests = 50;

// Runs `request` on kRequests threads that start together.
template <class Request>
void run_together(Request request) {
  std::latch start(kRequests);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRequests; ++i) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      request();
    });
  }
  for (auto& thread : threads) thread.join();
}

TEST(ProjectRemovalConcurrencyTest, OfConcurrentDeletionsOneSucceedsAndTheOthersFindNoProject) {
  TempFolder root;
  const auto directories = directories_under(root.path());
  for (int round = 0; round < 10; ++round) {
    ASSERT_TRUE(write_project_document(directories, sample_project("p1")));
    std::atomic<int> deleted{0};
    std::atomic<int> not_found{0};
    std::atomic<int> other{0};
    run_together([&] {
      auto result = delete_project_folder(directories, "p1");
      if (result) {
        ++deleted;
      } else if (result.error() == "Không tìm thấy dự án.") {
        ++not_found;
      } else {
        ++other;
      }
    });
    EXPECT_EQ(deleted, 1) << "round " << round;
    EXPECT_EQ(not_found, kRequests - 1) << "round " << round;
    EXPECT_EQ(other, 0) << "round " << round;
    EXPECT_FALSE(std::filesystem::exists(directories.data_dir / "projects" / "p1"));
  }
}

TEST(ProjectRemovalConcurrencyTest, LoadsAndListingsRacingToMoveAnOldProjectAllFindIt) {
  TempFolder root;
  const auto directories = directories_under(root.path());
  const auto projects = directories.data_dir / "projects";
  std::filesystem::create_directories(projects);
  for (int round = 0; round < 10; ++round) {
    std::filesystem::remove_all(projects / "p1");
    std::ofstream(projects / "p1.json") << write_pretty_json(sample_project("p1", "Cũ"));
    std::atomic<int> failures{0};
    std::atomic<int> counter{0};
    run_together([&] {
      if (counter++ % 2 == 0) {
        if (!read_project_document(directories, "p1")) ++failures;
      } else {
        auto listed = list_project_summaries(directories);
        if (!listed || listed->rows.size() != 1 || !listed->skipped.empty()) ++failures;
      }
    });
    EXPECT_EQ(failures, 0) << "round " << round;
    EXPECT_TRUE(std::filesystem::is_regular_file(projects / "p1" / "project.json"));
    EXPECT_FALSE(std::filesystem::exists(projects / "p1.json"));
  }
}

// What another engine's save leaves: the whole document put in place in one
// step (without the wait for the disk, which would only slow the test). The
// document is as small as a listed project can be, so that listings come
// often.
void put_project(const std::filesystem::path& projects, const std::string& id, const std::string& updated_at) {
  std::filesystem::create_directories(projects / id);
  std::ofstream(projects / id / ".project.tmp")
      << R"({"id":")" << id << R"(","name":"Dự án","mode":"single","sourcePaths":[],"updatedAt":")" << updated_at
      << R"("})";
  std::filesystem::rename(projects / id / ".project.tmp", projects / id / "project.json");
}

TEST(ProjectRemovalConcurrencyTest, ProjectsAnotherEngineDeletesWhileTheyAreListedArePassedOverUnreported) {
  TempFolder root;
  const auto directories = directories_under(root.path());
  const auto projects = directories.data_dir / "projects";
  put_project(projects, "stable", "0");
  // The other engine on the same data folder makes projects, saves one
  // again and deletes them, one after another, while this one lists them
  // for several requests at once.
  constexpr int kDeletions = 1'000;
  constexpr int kListers = 3;
  std::atomic<bool> done{false};
  std::thread other_engine([&] {
    for (int i = 0; i < kDeletions; ++i) {
      const std::string id = "p" + std::to_string(i);
      put_project(projects, id, "1");
      put_project(projects, "stable", std::to_string(i));
      EXPECT_TRUE(delete_project_folder(directories, id));
    }
    done = true;
  });
  std::mutex mutex;
  std::vector<std::string> reported;
  std::atomic<int> listings{0};
  std::vector<std::thread> listers;
  for (int l = 0; l < kListers; ++l) {
    listers.emplace_back([&] {
      while (!done) {
        auto listed = list_project_summaries(directories);
        std::lock_guard lock(mutex);
        if (!listed) {
          reported.push_back(listed.error());
        } else {
          reported.insert(reported.end(), listed->skipped.begin(), listed->skipped.end());
        }
        ++listings;
      }
    });
  }
  other_engine.join();
  for (auto& lister : listers) lister.join();
  EXPECT_GT(listings, 0);
  EXPECT_EQ(reported, std::vector<std::string>()) << reported.size() << " reported in " << listings << " listings";
}

}  // namespace
}  // namespace clipmora::testing
