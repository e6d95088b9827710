// Appends to one log from many threads at once.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

#include "core/json_value.h"
#include "storage/app_log.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

// A log of this size or more moves to its previous-file name before the next append.
constexpr std::uintmax_t kRotationSize = 5'242'880;

std::vector<std::string> read_lines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(AppLogConcurrencyTest, ConcurrentAppendsAcrossARotationLoseNoEntryAndMixNoLine) {
  TempFolder folder;
  constexpr int kThreads = 8;
  constexpr int kEntriesEach = 50;
  // Just below the limit: the first appends cross it, and only one of them may rotate.
  {
    std::ofstream log(folder / "a.jsonl", std::ios::binary);
    std::string filler = std::string(1000, 'f') + "\n";
    for (std::uintmax_t size = 0; size + filler.size() < kRotationSize; size += filler.size()) log << filler;
  }
  const auto filler_lines = read_lines(folder / "a.jsonl").size();

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEntriesEach; ++i) {
        std::string message = std::to_string(t) + "-" + std::to_string(i) + " " + std::string(200, 'm');
        ASSERT_TRUE(append_log_entry(folder.path(), "a.jsonl", "a.prev.jsonl", "info", "t", message));
      }
    });
  }
  for (auto& thread : threads) thread.join();

  auto previous = read_lines(folder / "a.prev.jsonl");
  auto current = read_lines(folder / "a.jsonl");
  ASSERT_GE(previous.size(), filler_lines);
  std::size_t entries = previous.size() - filler_lines + current.size();
  EXPECT_EQ(entries, static_cast<std::size_t>(kThreads * kEntriesEach));
  for (const auto& line : current) {
    auto entry = JsonValue::parse(line, nullptr, false);
    ASSERT_FALSE(entry.is_discarded()) << line;
    EXPECT_EQ(entry["area"], "t");
  }
}

}  // namespace
}  // namespace clipmora::testing
