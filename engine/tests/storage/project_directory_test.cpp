// A project's folder inside the storage root.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "storage/project_directory.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

TEST(ProjectDirectoryTest, TheIdRuleAcceptsAsciiLettersDigitsUnderscoresAndHyphens) {
  const std::vector<std::string> valid = {"a", "Du_an-2024", std::string(80, 'z'), "-", "_", "0"};
  const std::vector<std::string> invalid = {
      "", std::string(81, 'z'), "a.b", "du an", "dự-án", "abc/def", "..", "a\\b", "a\nb", std::string("a\0b", 3)};
  for (const auto& id : valid) EXPECT_TRUE(is_valid_project_id(id)) << id;
  for (const auto& id : invalid) EXPECT_FALSE(is_valid_project_id(id)) << id;
}

TEST(ProjectDirectoryTest, NamesTheFolderUnderTheRootWithoutCreatingIt) {
  TempFolder root;
  EngineDirectories directories{root / "data", root / "config", root / "sfx"};
  auto folder = project_directory(directories, "p1");
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, root / "data" / "projects" / "p1");
  EXPECT_FALSE(std::filesystem::exists(*folder));
  EXPECT_TRUE(std::filesystem::is_directory(root / "data" / "logs"));  // the root's data folders are made

  auto refused = project_directory(directories, "../p1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Mã dự án không hợp lệ.");
}

TEST(ProjectDirectoryTest, ABrokenStorageSettingsFileFailsWithItsMessage) {
  TempFolder root;
  EngineDirectories directories{root / "data", root / "config", root / "sfx"};
  std::filesystem::create_directories(root / "config");
  std::ofstream(root / "config" / "storage-settings.json") << R"({"schemaVersion":2,"rootDirectory":"/x"})";
  auto folder = project_directory(directories, "p1");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Phiên bản thiết lập thư mục lưu trữ không được hỗ trợ.");
}

}  // namespace
}  // namespace clipmora::testing
