// A load that moves an old single-file project, racing the last step of a
// save of the same project (its rename into place): the saved document
// always wins.

#include <gtest/gtest.h>

#include <fstream>
#include <latch>
#include <thread>

#include "json/json_record.h"
#include "storage/project_store.h"
#include "support/project_fixtures.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

TEST(ProjectStoreConcurrencyTest, MovingAnOldFileNeverReplacesAConcurrentSave) {
  TempFolder root;
  const auto directories = directories_under(root.path());
  const auto projects = directories.data_dir / "projects";
  std::filesystem::create_directories(projects);
  const std::string old_text = write_pretty_json(sample_project("p1", "Cũ"));
  const std::string new_text = write_pretty_json(sample_project("p1", "Mới"));

  for (int round = 0; round < 200; ++round) {
    std::filesystem::remove_all(projects / "p1");
    std::filesystem::create_directories(projects / "p1");
    std::ofstream(projects / "p1.json") << old_text;
    std::ofstream(projects / "p1" / ".project.new.tmp") << new_text;
    std::latch start(2);
    std::thread loading([&] {
      start.arrive_and_wait();
      (void)read_project_document(directories, "p1");
    });
    std::thread saving([&] {
      start.arrive_and_wait();
      for (int spin = 0; spin < round % 64 * 16; ++spin) std::this_thread::yield();
      std::filesystem::rename(projects / "p1" / ".project.new.tmp", projects / "p1" / "project.json");
    });
    loading.join();
    saving.join();
    ASSERT_EQ(file_text(projects / "p1" / "project.json"), new_text) << "round " << round;
    std::filesystem::remove(projects / "p1.json");
  }
}

}  // namespace
}  // namespace clipmora::testing
