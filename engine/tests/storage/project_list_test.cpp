// The project list with its stage labels, and deleting a project.

#include "storage/project_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "json/json_record.h"
#include "storage/project_store.h"
#include "support/project_fixtures.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class ProjectListTest : public ::testing::Test {
 protected:
  std::filesystem::path projects() const { return directories_.data_dir / "projects"; }
  void write_project_json(const std::string& folder, const std::string& text) {
    std::filesystem::create_directories(projects() / folder);
    std::ofstream(projects() / folder / "project.json", std::ios::binary) << text;
  }
  ProjectSummaries list() {
    auto summaries = list_project_summaries(directories_);
    EXPECT_TRUE(summaries) << summaries.error();
    return summaries ? *summaries : ProjectSummaries{};
  }

  TempFolder root_;
  EngineDirectories directories_ = directories_under(root_.path());
};

struct StageCase {
  std::string members;  // added to a head of id, name, mode, sourcePaths and updatedAt
  std::string stage;
};

TEST_F(ProjectListTest, TheStageIsTheFurthestStepReached) {
  const std::vector<StageCase> cases = {
      {R"("sourcePaths":[])", "Mới tạo"},
      {R"("sourcePaths":["a","b"],"plan":null)", "Đã thêm video"},
      {R"("sourcePaths":[],"analysis":{"any":"thing"})", "Đã phân tích"},
      {R"("sourcePaths":[],"analysis":null,"corrections":[1])", "Đã sửa lời"},
      {R"("sourcePaths":["a"],"corrections":[{}],"plan":{"not":"checked"})", "Đã lập kế hoạch"},
      {R"("sourcePaths":[],"plan":[],"exports":[1,{},null])", "Đã xuất 3 video"},
  };
  for (const auto& [members, stage] : cases) {
    std::filesystem::remove_all(projects());
    write_project_json("p", R"({"id":"p","name":"n","mode":"single","updatedAt":"t",)" + members + "}");
    auto rows = list().rows;
    ASSERT_EQ(rows.size(), 1u) << members;
    EXPECT_EQ(rows[0].stage, stage) << members;
  }
}

TEST_F(ProjectListTest, ARowCountsPathsSumsSourceDurationsAndNamesTheFolder) {
  write_project_json("folder-name", R"({"schemaVersion":9,"id":"other-id","name":"Tên","mode":"batch",
      "sourcePaths":["a","b","c"],"updatedAt":"2024","future":{"x":[1,2]},"renderAnalysis":"not checked",
      "sources":[{"durationMs":1000,"name":"x"},{},[],[2500],{"durationMs":18446744073709551615}],
      "plan":{},"exports":[{"outputPath":"o"}]})");
  auto summaries = list();
  EXPECT_THAT(summaries.skipped, IsEmpty());
  ASSERT_EQ(summaries.rows.size(), 1u);
  const auto& row = summaries.rows[0];
  EXPECT_EQ(row.id, "other-id");
  EXPECT_EQ(row.name, "Tên");
  EXPECT_EQ(row.mode, ProjectMode::batch);
  EXPECT_EQ(row.source_count, 3u);
  EXPECT_EQ(row.duration_ms, 18446744073709551615u);  // the sum stops at the largest value
  EXPECT_TRUE(row.has_plan);
  EXPECT_EQ(row.export_count, 1u);
  EXPECT_EQ(row.stage, "Đã xuất 1 video");
  EXPECT_EQ(row.directory, (projects() / "folder-name").string());
  EXPECT_EQ(row.updated_at, "2024");
}

TEST_F(ProjectListTest, ListsNewestFirstAndKeepsTheFileSystemOrderForEqualTimes) {
  for (const auto& [id, updated] : std::vector<std::pair<std::string, std::string>>{
           {"a", "2024-01-02"}, {"b", "2024-01-10"}, {"c", "2024-01-02"}, {"d", "2024-01-02"}, {"e", ""}}) {
    ProjectDocument project = sample_project(id);
    project.updated_at = updated;
    ASSERT_TRUE(write_project_document(directories_, project));
  }
  std::vector<std::string> same_time_in_folder_order;
  for (const auto& entry : std::filesystem::directory_iterator(projects())) {
    const auto id = entry.path().filename().string();
    if (id == "a" || id == "c" || id == "d") same_time_in_folder_order.push_back(id);
  }
  std::vector<std::string> ids;
  for (const auto& row : list().rows) ids.push_back(row.id);
  ASSERT_EQ(ids.size(), 5u);
  EXPECT_EQ(ids.front(), "b");
  EXPECT_EQ(std::vector<std::string>(ids.begin() + 1, ids.end() - 1), same_time_in_folder_order);
  EXPECT_EQ(ids.back(), "e");
}

TEST_F(ProjectListTest, ABrokenProjectFileIsSkippedWithItsPathAndCause) {
  ASSERT_TRUE(write_project_document(directories_, sample_project("good")));
  const std::vector<std::pair<std::string, std::string>> broken = {
      {"no-time", R"({"id":"x","name":"n","mode":"single","sourcePaths":[]})"},
      {"bad-mode", R"({"id":"x","name":"n","mode":"double","sourcePaths":[],"updatedAt":"t"})"},
      {"null-sources", R"({"id":"x","name":"n","mode":"single","sourcePaths":[],"updatedAt":"t","sources":null})"},
      {"null-duration",
       R"({"id":"x","name":"n","mode":"single","sourcePaths":[],"updatedAt":"t","sources":[{"durationMs":null}]})"},
      {"dup", R"({"id":"x","id":"y","name":"n","mode":"single","sourcePaths":[],"updatedAt":"t"})"},
      {"bad-plan", R"({"id":"x","name":"n","mode":"single","sourcePaths":[],"updatedAt":"t","plan":{"a":}})"},
      {"after", R"({"id":"x","name":"n","mode":"single","sourcePaths":[],"updatedAt":"t"} [])"},
      {"not-utf8", "{\"id\":\"\xff\"}"},
  };
  for (const auto& [folder, text] : broken) write_project_json(folder, text);
  std::filesystem::create_directories(projects() / "unreadable" / "project.json");  // a folder, not a file

  auto summaries = list();
  ASSERT_EQ(summaries.rows.size(), 1u);
  EXPECT_EQ(summaries.rows[0].id, "good");
  ASSERT_EQ(summaries.skipped.size(), broken.size());
  for (const auto& [folder, text] : broken) {
    const std::string prefix = (projects() / folder / "project.json").string() + ": ";
    EXPECT_EQ(std::count_if(
                  summaries.skipped.begin(), summaries.skipped.end(),
                  [&](const std::string& line) { return line.rfind(prefix, 0) == 0 && line.size() > prefix.size(); }),
              1)
        << folder;
  }
  EXPECT_THAT(summaries.skipped,
              Contains(StartsWith((projects() / "no-time" / "project.json").string() + ": missing field `updatedAt`")));
}

TEST_F(ProjectListTest, OldSingleFileProjectsAreMovedAndListedInTheSameCall) {
  std::filesystem::create_directories(projects());
  std::ofstream(projects() / "old.json") << write_pretty_json(sample_project("old"));
  std::ofstream(projects() / ".json") << "{}";
  std::ofstream(projects() / "notes.txt") << "x";
  std::ofstream(projects() / "upper.JSON") << write_pretty_json(sample_project("upper"));
  std::filesystem::create_directories(projects() / "empty-folder");

  auto summaries = list();
  EXPECT_THAT(summaries.skipped, IsEmpty());
  ASSERT_EQ(summaries.rows.size(), 1u);
  EXPECT_EQ(summaries.rows[0].id, "old");
  EXPECT_EQ(summaries.rows[0].directory, (projects() / "old").string());
  EXPECT_THAT(folder_entries(projects()), ElementsAre(".json", "empty-folder", "notes.txt", "old", "upper.JSON"));
}

TEST_F(ProjectListTest, AnOldFileThatCannotMoveIsReportedFirst) {
  std::filesystem::create_directories(projects());
  std::ofstream(projects() / "blocked.json") << "{}";
  std::ofstream(projects() / "blocked") << "a file where the folder should be";
  write_project_json("broken", "{");
  auto summaries = list();
  ASSERT_EQ(summaries.skipped.size(), 2u);
  EXPECT_THAT(summaries.skipped[0], StartsWith((projects() / "blocked.json").string() + ": "));
  EXPECT_THAT(summaries.skipped[1], StartsWith((projects() / "broken" / "project.json").string() + ": "));
}

TEST_F(ProjectListTest, AnEmptyRootListsNothingAndAnUnreadableOneFails) {
  auto summaries = list();
  EXPECT_THAT(summaries.rows, IsEmpty());
  EXPECT_THAT(summaries.skipped, IsEmpty());

  auto entries = read_project_entries(root_ / "missing");
  ASSERT_FALSE(entries);
  EXPECT_THAT(entries.error(), StartsWith("Không thể đọc danh sách dự án: "));
}

TEST_F(ProjectListTest, DeletingRemovesTheWholeFolderButOnlyOfAProject) {
  ASSERT_TRUE(write_project_document(directories_, sample_project("p1")));
  std::ofstream(projects() / "p1" / "videos" / "note.txt") << "x";
  std::filesystem::create_directories(root_ / "outside");
  std::ofstream(root_ / "outside" / "keep.txt") << "x";
  std::filesystem::create_directory_symlink(root_ / "outside", projects() / "p1" / "link");
  ASSERT_TRUE(delete_project_folder(directories_, "p1"));
  EXPECT_FALSE(std::filesystem::exists(projects() / "p1"));
  EXPECT_TRUE(std::filesystem::exists(root_ / "outside" / "keep.txt"));

  std::filesystem::create_directories(projects() / "no-file" / "videos");
  EXPECT_EQ(delete_project_folder(directories_, "no-file").error(), "Không tìm thấy dự án.");
  EXPECT_TRUE(std::filesystem::exists(projects() / "no-file" / "videos"));
  std::ofstream(projects() / "legacy.json") << "{}";
  EXPECT_EQ(delete_project_folder(directories_, "legacy").error(), "Không tìm thấy dự án.");
  EXPECT_EQ(delete_project_folder(directories_, "..").error(), "Mã dự án không hợp lệ.");
}

}  // namespace
}  // namespace clipmora::testing
