// One request's progress reported from several threads at once.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/json_value.h"
#include "methods/project_progress_logger.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

// Eight threads each send the same payload 200 times, so every one of the 1600 calls must be
// forwarded, while the log keeps one line. This holds only if the check against the last logged
// event and the write are not interleaved between threads.
TEST(ProjectProgressLoggerConcurrencyTest, TheSameEventFromManyThreadsIsLoggedOnceAndForwardedEachTime) {
  TempFolder project;
  std::atomic<int> forwarded{0};
  // The counter is atomic because the forwarding callback runs on all eight threads at once.
  auto sink = project_progress_sink(project.path(), EventSink([&](JsonValue) { ++forwarded; }));
  const JsonValue payload = {{"stage", "correcting"}, {"message", "Đang sửa nhóm 3/9"}};

  constexpr int kThreads = 8;
  constexpr int kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) sink(payload);
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(forwarded.load(), kThreads * kEach);
  std::ifstream log(project.path() / "nhat-ky.jsonl");
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
}  // namespace clipmora::testing
