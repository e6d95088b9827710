// Reading the newest entries of the application and project logs.

#include "storage/log_reading.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "storage/app_log.h"
#include "support/project_fixtures.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Builds one compact entry line whose timestamp is n and whose message is "m" followed by n; for n
// = 3, the message is "m3".
std::string entry_line(int n) {
  return R"({"timestampMs":)" + std::to_string(n) + R"(,"level":"info","area":"a","message":"m)" + std::to_string(n) +
         "\"}";
}

std::vector<std::uint64_t> stamps(const std::vector<AppLogEntry>& entries) {
  std::vector<std::uint64_t> out;
  for (const auto& entry : entries) out.push_back(entry.timestamp_ms);
  return out;
}

class LogReadingTest : public ::testing::Test {
 protected:
  std::filesystem::path write_log(const std::string& text) {
    std::ofstream(log_, std::ios::binary) << text;
    return log_;
  }
  // A failed read is recorded as a test failure and gives an empty list, so the caller's
  // expectation fails too.
  std::vector<std::uint64_t> read_stamps(std::uint64_t limit) {
    auto entries = read_log_tail(log_, limit);
    EXPECT_TRUE(entries) << entries.error();
    return entries ? stamps(*entries) : std::vector<std::uint64_t>{};
  }

  TempFolder root_;
  std::filesystem::path log_ = root_ / "log.jsonl";
};

TEST_F(LogReadingTest, SkipsLinesThatAreNoEntryAndAnswersTheNewestFirst) {
  write_log(entry_line(1) + "\n" + entry_line(2) + "\n" + "garbage\n" + "\n" + entry_line(3) + "\r\n" +
            R"({"timestampMs":9,"level":"info","area":"a"})" + "\n" + R"(  [4,"info","a","m4"]  )" + "\n" +
            R"({"timestampMs":5,"level":"info","area":"a","message":"m","extra":[1]})" + "\n" + entry_line(6) + " x\n" +
            R"({"timestampMs":7,"level":"info","area":"a","area":"b","message":"m"})" + "\n" + entry_line(8) + "\n" +
            entry_line(10) + "\n" + R"({"timestampMs":11,"lev)");
  // Kept: 1, 2, 3 after a CRLF ending, the array form 4 with spaces around it, and 5 with an extra
  // member. Skipped: garbage, a blank line, 9 without a message, 6 with trailing text, 7 with a
  // duplicate member, and the unfinished last line. 10 and 8 are kept.
  EXPECT_THAT(read_stamps(20), ElementsAre(10, 8, 5, 4, 3, 2, 1));
  // The limit keeps the newest entries, which are the last ones in the file.
  EXPECT_THAT(read_stamps(3), ElementsAre(10, 8, 5));
}

TEST_F(LogReadingTest, HoldsTheLimitBetweenOneAndAThousand) {
  std::string text;
  for (int i = 1; i <= 1'005; ++i) text += entry_line(i) + "\n";
  write_log(text);
  // A limit of 0 is raised to 1, giving only the newest entry.
  EXPECT_THAT(read_stamps(0), ElementsAre(1'005));
  auto all = read_stamps(5'000);
  // 5,000 is capped at 1,000, so entries 1,005 down to 6 come back.
  ASSERT_EQ(all.size(), 1'000u);
  EXPECT_EQ(all.front(), 1'005u);
  EXPECT_EQ(all.back(), 6u);
}

TEST_F(LogReadingTest, AMissingLogIsEmptyAndALineThatIsNotUtf8FailsTheRead) {
  // A log that does not exist reads as an empty list, not as an error.
  auto missing = read_log_tail(root_ / "missing.jsonl", 10);
  ASSERT_TRUE(missing);
  EXPECT_THAT(*missing, IsEmpty());

  // Unlike a line that merely fails to parse, a line that is not UTF-8 fails the whole read.
  write_log(entry_line(1) + "\n" + "{\"message\":\"\xc3\x28\"}\n" + entry_line(2) + "\n");
  auto broken = read_log_tail(log_, 10);
  ASSERT_FALSE(broken);
  EXPECT_THAT(broken.error(), StartsWith("Không đọc được dòng nhật ký: "));

  std::filesystem::create_directories(root_ / "folder.jsonl");
  auto folder = read_log_tail(root_ / "folder.jsonl", 10);
  ASSERT_FALSE(folder);
  EXPECT_THAT(folder.error(), StartsWith("Không đọc được nhật ký: "));  // no file to open as a log
}

// The longest line the engine writes: two texts of 4,000 characters, one-byte
// words between single spaces, every word redacted into "[đã ẩn khóa]".
TEST_F(LogReadingTest, ALineLongerThanAnyEntryTheEngineWritesIsSkippedAndTheOthersRead) {
  // 2,000 markers joined by single spaces, with the last space removed, fill both the area and the
  // message.
  std::string words;
  for (int i = 0; i < 2'000; ++i) words += "[đã ẩn khóa] ";
  words.pop_back();
  const std::string longest =
      R"({"timestampMs":2,"level":"warning","area":")" + words + R"(","message":")" + words + R"("})";
  const std::string overlong = R"({"timestampMs":3,"level":"info","area":"a","message":")" +
                               std::string(200'000, 'x') + R"("})";
  // The file ends with an overlong line that has no newline; the longest valid line is still read.
  write_log(entry_line(1) + "\n" + longest + "\n" + overlong + "\n" + entry_line(4) + "\n" + overlong);
  // Both 200,000-byte lines are skipped, while the entries on either side of them are read.
  EXPECT_THAT(read_stamps(10), ElementsAre(4, 2, 1));
}

TEST_F(LogReadingTest, LongLinesAcrossTheReadBufferStayWhole) {
  const std::string message(20'000, 'x');
  // The second entry has no final newline and is still read.
  write_log(R"({"timestampMs":1,"level":"info","area":"a","message":")" + message + "\"}\n" + entry_line(2));
  auto entries = read_log_tail(log_, 10);
  ASSERT_TRUE(entries) << entries.error();
  ASSERT_EQ(entries->size(), 2u);
  // Entries come newest first, so the long message is at index 1.
  EXPECT_EQ((*entries)[1].message, message);
}

TEST(LogReadersTest, ReadWhatTheAppendersWroteNewestFirst) {
  TempFolder root;
  const auto directories = directories_under(root.path());
  // The level "debug" is stored as "info"; the check on index 1 relies on this.
  ASSERT_TRUE(append_app_log(directories, "debug", "giao diện", "một"));
  ASSERT_TRUE(append_app_log(directories, "error", "giao diện", "hai"));
  auto app = read_app_log(directories, 10);
  ASSERT_TRUE(app) << app.error();
  ASSERT_EQ(app->size(), 2u);
  EXPECT_EQ((*app)[0].message, "hai");
  EXPECT_EQ((*app)[0].level, "error");
  EXPECT_EQ((*app)[1].level, "info");

  // A project without a log file reads as an empty list.
  auto none = read_project_log_entries(directories, "p1", 10);
  ASSERT_TRUE(none) << none.error();
  EXPECT_THAT(*none, IsEmpty());
  const auto project = directories.data_dir / "projects" / "p1";
  std::filesystem::create_directories(project);
  ASSERT_TRUE(append_project_log(project, "success", "dự án", "xong"));
  auto entries = read_project_log_entries(directories, "p1", 10);
  ASSERT_TRUE(entries) << entries.error();
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].message, "xong");
  // A project id that contains a slash is refused with a fixed message before any path is built
  // from it.
  EXPECT_EQ(read_project_log_entries(directories, "p/1", 10).error(), "Mã dự án không hợp lệ.");
}

}  // namespace
}  // namespace clipmora::testing
