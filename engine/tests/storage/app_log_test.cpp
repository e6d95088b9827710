// Appending to the application and project logs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "core/json_value.h"
#include "storage/app_log.h"
#include "storage/log_reading.h"
#include "testing/forked_child.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

// A log of this size or more moves to its previous-file name before the next append.
constexpr std::uintmax_t kRotationSize = 5'242'880;

using ::testing::StartsWith;

std::vector<std::string> read_lines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void fill_to_size(const std::filesystem::path& file, std::uintmax_t size) {
  std::ofstream(file, std::ios::binary) << std::string(size, 'x');
}

class AppLogTest : public ::testing::Test {
 protected:
  TempFolder root_;
  EngineDirectories directories_{root_ / "data", root_ / "config", root_ / "sfx"};
};

TEST_F(AppLogTest, WritesOneCompactLineInFileMemberOrder) {
  ASSERT_TRUE(append_app_log(directories_, "warning", " dự  án ", "Dòng 1\nDòng \"2\"\t"));
  auto lines = read_lines(root_ / "data" / "logs" / "app.log.jsonl");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], StartsWith("{\"timestampMs\":"));
  auto entry = JsonValue::parse(lines[0]);
  EXPECT_EQ(lines[0].substr(lines[0].find(",\"level\"")),
            R"(,"level":"warning","area":"dự án","message":"Dòng 1 Dòng \"2\""})");
  auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  EXPECT_NEAR(entry["timestampMs"].get<double>(), static_cast<double>(now_ms), 60'000);
}

TEST_F(AppLogTest, KeepsOnlyTheFourLevelsAndStoresEverythingElseAsInfo) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"success", "success"}, {"warning", "warning"}, {"error", "error"}, {"info", "info"},
      {"Error", "info"},      {"debug", "info"},      {"", "info"},
  };
  for (const auto& [given, stored] : cases) EXPECT_EQ(normalize_log_level(given), stored) << given;
}

TEST_F(AppLogTest, RotatesALogOfFiveMebibytesBeforeTheNextAppend) {
  auto folder = root_ / "logs";
  std::filesystem::create_directories(folder);
  auto current = folder / "a.jsonl";
  auto previous = folder / "a.prev.jsonl";

  fill_to_size(current, kRotationSize - 1);
  ASSERT_TRUE(append_log_entry(folder, "a.jsonl", "a.prev.jsonl", "info", "x", "below"));
  EXPECT_FALSE(std::filesystem::exists(previous));
  EXPECT_GT(std::filesystem::file_size(current), kRotationSize);

  fill_to_size(previous, 10);
  fill_to_size(current, kRotationSize);
  ASSERT_TRUE(append_log_entry(folder, "a.jsonl", "a.prev.jsonl", "info", "x", "rotated"));
  EXPECT_EQ(std::filesystem::file_size(previous), kRotationSize);  // the old previous file is replaced
  auto lines = read_lines(current);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(JsonValue::parse(lines[0])["message"], "rotated");
}

TEST_F(AppLogTest, ProjectLogIsWrittenOnlyIntoAnExistingFolder) {
  auto project = root_ / "p1";
  ASSERT_TRUE(append_project_log(project, "info", "tiến độ", "không có thư mục"));
  EXPECT_FALSE(std::filesystem::exists(project));

  std::filesystem::create_directories(project);
  ASSERT_TRUE(append_project_log(project, "success", "tiến độ", "xong"));
  auto lines = read_lines(project / "nhat-ky.jsonl");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(JsonValue::parse(lines[0])["level"], "success");
}

// A log may quote what a provider answered, so it is its owner's alone,
// like the settings that hold the keys; a log that a rotation starts afresh
// too.
TEST_F(AppLogTest, LogsAreCreatedReadableByTheirOwnerOnly) {
  const auto project = root_ / "p1";
  std::filesystem::create_directories(project);
  ASSERT_TRUE(append_app_log(directories_, "info", "ứng dụng", "một dòng"));
  ASSERT_TRUE(append_project_log(project, "info", "tiến độ", "một dòng"));
  fill_to_size(project / "nhat-ky.jsonl", kRotationSize);
  ASSERT_TRUE(append_project_log(project, "info", "tiến độ", "sau khi xoay"));
  const auto owner_only = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  for (const auto& file : {root_ / "data" / "logs" / "app.log.jsonl", project / "nhat-ky.jsonl"}) {
    EXPECT_EQ(std::filesystem::status(file).permissions(), owner_only) << file;
  }
}

TEST_F(AppLogTest, FailuresAreReturnedAsMessages) {
  auto missing = append_log_entry(root_ / "no-such-folder", "a.jsonl", "b.jsonl", "info", "x", "y");
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(), StartsWith("Không mở được tệp nhật ký: "));

  auto folder = root_ / "logs";
  std::filesystem::create_directories(folder / "a.prev.jsonl" / "busy");  // a previous "file" that cannot be removed
  fill_to_size(folder / "a.jsonl", kRotationSize);
  auto rotation = append_log_entry(folder, "a.jsonl", "a.prev.jsonl", "info", "x", "y");
  ASSERT_FALSE(rotation);
  EXPECT_THAT(rotation.error(), StartsWith("Không thay được nhật ký cũ: "));
  EXPECT_EQ(std::filesystem::file_size(folder / "a.jsonl"), kRotationSize);  // left as it was
}

// A disk that fills up in the middle of an entry: the file size limit makes
// the kernel take only the first bytes of the write and refuse the rest, as
// a full disk does. It applies to the whole process, so the append runs in a
// child process of the test.
TEST_F(AppLogTest, AnAppendThatFailsHalfWayLeavesTheLogAsItWas) {
  const auto folder = root_.path();
  const auto log = folder / "a.jsonl";
  ASSERT_TRUE(append_log_entry(folder, "a.jsonl", "a.prev.jsonl", "info", "x", "trước"));
  const auto size_before = std::filesystem::file_size(log);

  const auto failed = exit_status_in_forked_child([&] {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
    const rlimit limit{size_before + 25, size_before + 25};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    auto torn = append_log_entry(folder, "a.jsonl", "a.prev.jsonl", "info", "x", "Đĩa đầy giữa chừng một dòng");
    return !torn && torn.error().starts_with("Không ghi được nhật ký: ") ? 0 : 1;
  });
  EXPECT_EQ(failed, 0);

  EXPECT_EQ(std::filesystem::file_size(log), size_before);
  ASSERT_TRUE(append_log_entry(folder, "a.jsonl", "a.prev.jsonl", "info", "x", "sau"));
  auto entries = read_log_tail(log, 10);
  ASSERT_TRUE(entries) << entries.error();
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].message, "sau");
  EXPECT_EQ((*entries)[1].message, "trước");
}

}  // namespace
}  // namespace clipmora::testing
