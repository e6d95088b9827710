// Mirroring a project's progress into its log.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/json_value.h"
#include "methods/project_progress_logger.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

class ProjectProgressLoggerTest : public ::testing::Test {
 protected:
  EventSink logger_sink(const std::filesystem::path& folder) {
    // Wraps a sink that records each forwarded payload, so a test can compare what reached the
    // next sink with what was logged.
    return project_progress_sink(folder, EventSink([this](JsonValue payload) { forwarded_.push_back(payload); }));
  }
  // The project log's entries as {level, area, message}.
  std::vector<JsonValue> logged() const {
    std::vector<JsonValue> entries;
    std::ifstream log(project_.path() / "nhat-ky.jsonl");
    for (std::string line; std::getline(log, line);) {
      JsonValue entry = JsonValue::parse(line);
      // The time of each entry varies from run to run, so it is dropped before entries are
      // compared.
      entry.erase("timestampMs");
      entries.push_back(entry);
    }
    return entries;
  }
  // Every progress entry is written under the area "tiến độ".
  static JsonValue entry(const std::string& level, const std::string& message) {
    return {{"level", level}, {"area", "tiến độ"}, {"message", message}};
  }

  TempFolder project_;
  std::vector<JsonValue> forwarded_;
};

// Where both a key number and a non-empty model are given, " · khóa N × model" is added, then " ·
// reason" when the reason is text. A model without a key number, an empty model, a null key number
// or a numeric reason adds nothing. pair_failed and analysis_error are logged as warnings, and the
// other stages as info.
TEST_F(ProjectProgressLoggerTest, LogsEachEventWithItsKeyModelAndReason) {
  auto sink = logger_sink(project_.path());
  const std::vector<JsonValue> payloads = {
      {{"stage", "trying_pair"}, {"message", "Đang thử nhóm 1/3"}, {"keyNumber", 2}, {"model", "m"}},
      {{"stage", "pair_failed"}, {"message", "Cặp lỗi"}, {"keyNumber", 2}, {"model", "m"}, {"reason", "hết hạn mức"}},
      {{"stage", "pair_succeeded"}, {"message", "Xong"}, {"model", "m"}},
      {{"stage", "analysis_error"}, {"message", "Hỏng"}, {"keyNumber", 1}, {"model", ""}},
      {{"stage", "completed"}, {"percent", 100}, {"message", "Đã xong"}, {"keyNumber", nullptr}, {"reason", 5}},
  };
  for (const auto& payload : payloads) sink(payload);

  // Payloads are forwarded unchanged and in order, whatever gets logged.
  EXPECT_EQ(forwarded_, payloads);
  EXPECT_EQ(logged(), (std::vector<JsonValue>{
                          entry("info", "Đang thử nhóm 1/3 · khóa 2 × m"),
                          entry("warning", "Cặp lỗi · khóa 2 × m · hết hạn mức"),
                          entry("info", "Xong"),
                          entry("warning", "Hỏng"),
                          entry("info", "Đã xong"),
                      }));
}

TEST_F(ProjectProgressLoggerTest, AnEventRepeatedInARowIsLoggedOnceButForwardedEveryTime) {
  auto sink = logger_sink(project_.path());
  const JsonValue ten = {{"stage", "transcribing"}, {"percent", 10}, {"message", "Đang nhận diện 10%"}};
  const JsonValue twenty = {{"stage", "transcribing"}, {"percent", 20}, {"message", "Đang nhận diện 20%"}};
  const JsonValue other = {{"stage", "completed"}, {"percent", 100}, {"message", "Đã hoàn tất"}};
  const JsonValue other_key = {{"stage", "trying_pair"}, {"message", "Thử"}, {"keyNumber", 1}, {"model", "a"}};
  const JsonValue next_key = {{"stage", "trying_pair"}, {"message", "Thử"}, {"keyNumber", 2}, {"model", "a"}};
  // Repeats are judged on stage, key number and model, not on message or percent. `twenty` follows
  // `ten` in the same stage, so it is skipped. `ten` after `other` is logged again, and `next_key`
  // differs from `other_key` only in its key, so it is logged once.
  for (const auto& payload : {ten, ten, twenty, other, ten, other_key, next_key, next_key}) sink(payload);

  EXPECT_EQ(forwarded_.size(), 8u);
  EXPECT_EQ(logged(), (std::vector<JsonValue>{
                          entry("info", "Đang nhận diện 10%"),
                          entry("info", "Đã hoàn tất"),
                          entry("info", "Đang nhận diện 10%"),
                          entry("info", "Thử · khóa 1 × a"),
                          entry("info", "Thử · khóa 2 × a"),
                      }));
}

// Only an object with a text `message` is logged; a missing or numeric message, a bare string, an
// array or null is only forwarded.
TEST_F(ProjectProgressLoggerTest, PayloadsWithoutATextMessageAreOnlyForwarded) {
  auto sink = logger_sink(project_.path());
  const std::vector<JsonValue> payloads = {
      {{"stage", "downloading"}, {"percent", 5}},
      {{"stage", "x"}, {"message", 3}},
      "Đang chạy",
      JsonValue::array({{{"message", "m"}}}),
      nullptr,
  };
  for (const auto& payload : payloads) sink(payload);
  EXPECT_EQ(forwarded_, payloads);
  // The log file is created only when a first entry is written.
  EXPECT_FALSE(std::filesystem::exists(project_.path() / "nhat-ky.jsonl"));
}

TEST_F(ProjectProgressLoggerTest, AMissingFolderGetsNoLogAndEverythingIsForwarded) {
  const auto missing = project_.path() / "da-xoa";
  // The sink does not create the folder; logging is skipped, and forwarding still happens.
  auto sink = logger_sink(missing);
  sink(JsonValue{{"stage", "s"}, {"message", "m"}});
  EXPECT_EQ(forwarded_.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace clipmora::testing
