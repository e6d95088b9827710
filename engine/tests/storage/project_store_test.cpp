// Loading and saving project documents, and moving old single-file projects.

#include "storage/project_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "json/json_record.h"
#include "platform/file_lock.h"
#include "platform/random_uuid.h"
#include "storage/legacy_project.h"
#include "support/project_fixtures.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class ProjectStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path projects() const { return directories_.data_dir / "projects"; }
  void write_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  TempFolder root_;
  EngineDirectories directories_ = directories_under(root_.path());
};

EditPlan plan_with_three_issues() {
  EditPlan plan;
  plan.schema_version = 2;  // and neither sources nor segments
  return plan;
}

struct RefusedSaveCase {
  std::string label;
  ProjectDocument document;
  std::string message;
};

TEST_F(ProjectStoreTest, RefusesADocumentThatBreaksARuleAndWritesNothing) {
  auto with = [](auto change) {
    ProjectDocument document = sample_project("p1");
    change(document);
    return document;
  };
  const std::vector<RefusedSaveCase> cases = {
      {"version first", with([](auto& d) { d.schema_version = 2, d.name = " "; }),
       "Phiên bản dự án không được hỗ trợ."},
      {"empty id", with([](auto& d) { d.id = ""; }), "Mã dự án không hợp lệ."},
      {"81 letters", with([](auto& d) { d.id = std::string(81, 'a'); }), "Mã dự án không hợp lệ."},
      {"dot", with([](auto& d) { d.id = "a.b"; }), "Mã dự án không hợp lệ."},
      {"separator", with([](auto& d) { d.id = "../p1"; }), "Mã dự án không hợp lệ."},
      {"blank name", with([](auto& d) { d.name = " \t\u3000"; }), "Tên dự án không được để trống."},
      {"long instructions", with([](auto& d) {
         d.planning_instructions.clear();
         for (int i = 0; i < 4'001; ++i) d.planning_instructions += "ữ";
       }),
       "Yêu cầu biên tập quá dài."},
      {"long script", with([](auto& d) {
         d.reference_scripts["a"] = "ngắn";
         d.reference_scripts["z"] = std::string(20'001, 'x');
       }),
       "Kịch bản bổ sung quá dài."},
      {"plan issues", with([](auto& d) { d.plan = plan_with_three_issues(); }), "Kế hoạch dựng có 3 lỗi."},
  };
  for (const auto& [label, document, message] : cases) {
    auto saved = write_project_document(directories_, document);
    ASSERT_FALSE(saved) << label;
    EXPECT_EQ(saved.error(), message) << label;
  }
  EXPECT_TRUE(folder_entries(projects()).empty());
}

TEST_F(ProjectStoreTest, TheLimitsCountCharactersNotBytes) {
  ProjectDocument document = sample_project("p1", "a");
  for (int i = 0; i < 4'000; ++i) document.planning_instructions += "ữ";
  document.reference_scripts["x"] = std::string(20'000, 'x');
  for (int i = 0; i < 20'000; ++i) document.reference_scripts["y"] += "ạ";
  auto saved = write_project_document(directories_, document);
  ASSERT_TRUE(saved) << saved.error();
}

TEST_F(ProjectStoreTest, TheFirstSaveMakesTheFoldersAndEverySaveLeavesOnlyTheDocument) {
  ProjectDocument document = sample_project("Du_an-1");
  auto saved = write_project_document(directories_, document);
  ASSERT_TRUE(saved) << saved.error();
  const auto folder = projects() / "Du_an-1";
  EXPECT_EQ(*saved, folder / "project.json");
  EXPECT_THAT(folder_entries(folder), ElementsAre("ai", "ke-hoach", "project.json", "videos", "xuat-video"));
  EXPECT_EQ(file_text(*saved), write_pretty_json(document));

  document.name = "Tên mới";
  document.updated_at = "2024-06-01T00:00:00.000Z";
  ASSERT_TRUE(write_project_document(directories_, document));
  EXPECT_THAT(folder_entries(folder), ElementsAre("ai", "ke-hoach", "project.json", "videos", "xuat-video"));
  auto loaded = read_project_document(directories_, "Du_an-1");
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, document);
}

// A save killed half-way leaves its temporary file: the next save removes
// it, though never the file of a save still at work (such as another
// engine's on the same folder).
TEST_F(ProjectStoreTest, ASaveRemovesWhatKilledSavesLeftButNotWhatASaveAtWorkWrites) {
  ASSERT_TRUE(write_project_document(directories_, sample_project("p1")));
  const auto folder = projects() / "p1";
  const std::string killed = ".project." + random_uuid_v4() + ".tmp";
  std::ofstream(folder / killed) << R"({"schemaVersion": 1, "id": "p1")";
  const std::string at_work = ".project." + random_uuid_v4() + ".tmp";
  auto writing = FileLock::create(folder / at_work);
  ASSERT_TRUE(writing) << writing.error();

  const ProjectDocument document = sample_project("p1", "Mới");
  ASSERT_TRUE(write_project_document(directories_, document));
  EXPECT_THAT(folder_entries(folder), ElementsAre(at_work, "ai", "ke-hoach", "project.json", "videos", "xuat-video"));
  EXPECT_EQ(file_text(folder / "project.json"), write_pretty_json(document));
}

TEST_F(ProjectStoreTest, ASaveThatCannotTakeThePlaceOfTheDocumentLeavesNoTemporaryFile) {
  std::filesystem::create_directories(projects() / "p1" / "project.json" / "inside");
  auto saved = write_project_document(directories_, sample_project("p1"));
  ASSERT_FALSE(saved);
  EXPECT_THAT(saved.error(), StartsWith("Không thể hoàn tất lưu dự án: "));
  EXPECT_THAT(folder_entries(projects() / "p1"), ElementsAre("ai", "ke-hoach", "project.json", "videos", "xuat-video"));
}

struct BrokenLoadCase {
  std::string label;
  std::string text;
  std::string message;
};

TEST_F(ProjectStoreTest, ALoadFailsWithTheCauseOfABrokenOrForeignDocument) {
  const std::string good = write_pretty_json(sample_project("p1"));
  std::string extra = good;
  extra.insert(extra.size() - 2, ",\n  \"extra\": 1");
  std::string other_id = write_pretty_json(sample_project("P1"));
  const std::vector<BrokenLoadCase> cases = {
      {"other id", other_id, "Tệp dự án không khớp mã dự án."},
      {"extra member", extra, "Tệp dự án bị lỗi: unknown field `extra`, expected one of "},
      {"text after", good + " \n\t x", "Tệp dự án bị lỗi: trailing characters at line "},
      {"not UTF-8", "{\"id\":\"\xff\"}", "Không đọc được dự án: "},
  };
  for (const auto& [label, text, message] : cases) {
    write_file(projects() / "p1" / "project.json", text);
    auto loaded = read_project_document(directories_, "p1");
    ASSERT_FALSE(loaded) << label;
    EXPECT_THAT(loaded.error(), StartsWith(message)) << label;
  }
  write_file(projects() / "p1" / "project.json", good + " \r\n\t");
  EXPECT_TRUE(read_project_document(directories_, "p1"));
}

TEST_F(ProjectStoreTest, AProjectThatDoesNotExistIsNotCreatedByALoad) {
  auto loaded = read_project_document(directories_, "missing");
  ASSERT_FALSE(loaded);
  EXPECT_THAT(loaded.error(), StartsWith("Không đọc được dự án: "));
  EXPECT_FALSE(std::filesystem::exists(projects() / "missing"));
  EXPECT_EQ(read_project_document(directories_, "a b").error(), "Mã dự án không hợp lệ.");
}

TEST_F(ProjectStoreTest, AnOldSingleFileProjectMovesIntoItsFolderOnLoad) {
  const std::string old_text = write_pretty_json(sample_project("old", "Cũ"));
  write_file(projects() / "old.json", old_text);
  auto loaded = read_project_document(directories_, "old");
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->name, "Cũ");
  EXPECT_FALSE(std::filesystem::exists(projects() / "old.json"));
  EXPECT_EQ(file_text(projects() / "old" / "project.json"), old_text);

  // A folder without project.json receives the file too.
  std::filesystem::create_directories(projects() / "half" / "videos");
  write_file(projects() / "half.json", write_pretty_json(sample_project("half")));
  EXPECT_TRUE(read_project_document(directories_, "half"));
  EXPECT_TRUE(std::filesystem::exists(projects() / "half" / "project.json"));
}

TEST_F(ProjectStoreTest, AnOldFileNeverReplacesAProjectFileAlreadyInTheFolder) {
  ASSERT_TRUE(write_project_document(directories_, sample_project("p1", "Mới")));
  write_file(projects() / "p1.json", write_pretty_json(sample_project("p1", "Cũ")));
  auto loaded = read_project_document(directories_, "p1");
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->name, "Mới");
  EXPECT_TRUE(std::filesystem::exists(projects() / "p1.json"));

  EXPECT_EQ(locate_project_file(projects(), projects() / "p1.json"), std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(projects() / "p1.json"));
  EXPECT_THAT(read_project_document(directories_, "p1")->name, "Mới");
}

TEST_F(ProjectStoreTest, AnOldFileWhoseNameIsNoProjectIdStaysWhereItIs) {
  write_file(projects() / "không hợp lệ.json", "{}");
  EXPECT_EQ(locate_project_file(projects(), projects() / "không hợp lệ.json"), std::nullopt);
  EXPECT_THAT(folder_entries(projects()), ElementsAre("không hợp lệ.json"));

  write_file(projects() / "blocked.json", "{}");
  write_file(projects() / "blocked", "a file where the folder should be");
  auto failure = locate_project_file(projects(), projects() / "blocked.json");
  ASSERT_TRUE(failure.has_value());
  auto loaded = read_project_document(directories_, "blocked");
  ASSERT_FALSE(loaded);
  EXPECT_THAT(loaded.error(), StartsWith("Không chuyển được dự án cũ vào thư mục riêng: "));
}

}  // namespace
}  // namespace clipmora::testing
