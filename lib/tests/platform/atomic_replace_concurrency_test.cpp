// Replacements of one document at the same time: each one's sweep of what
// killed writers left never takes the temporary file of another one.

#include "platform/atomic_replace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "testing/file_contents.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

TEST(AtomicReplaceConcurrencyTest, ConcurrentReplacementsOfOneDocumentAllSucceedAndLeaveOnlyTheDocument) {
  constexpr int kWriters = 4;
  constexpr int kReplacements = 50;
  TempFolder folder;
  const auto target = folder / "project.json";
  std::atomic<int> failures = 0;
  std::latch start(kWriters);
  std::vector<std::jthread> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    writers.emplace_back([&, writer] {
      start.arrive_and_wait();
      for (int i = 0; i < kReplacements; ++i) {
        if (!replace_file_atomically(target, "bản " + std::to_string(writer), {"{}", "{}", "{}"})) ++failures;
      }
    });
  }
  writers.clear();
  EXPECT_EQ(failures, 0);
  EXPECT_THAT(folder_entries(folder.path()), ::testing::ElementsAre("project.json"));
  EXPECT_THAT(file_text(target), ::testing::StartsWith("bản "));
}

}  // namespace
}  // namespace clipmora::testing
