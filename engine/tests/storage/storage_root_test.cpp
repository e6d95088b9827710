// Resolving the storage root, as the logs use it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "storage/app_log.h"
#include "storage/storage_root.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

using ::testing::StartsWith;

class StorageRootTest : public ::testing::Test {
 protected:
  void write_settings(const std::string& text) {
    std::filesystem::create_directories(directories_.config_dir);
    std::ofstream(directories_.config_dir / "storage-settings.json") << text;
  }

  TempFolder root_;
  EngineDirectories directories_{root_ / "data", root_ / "config", root_ / "sfx"};
};

TEST_F(StorageRootTest, WithoutSettingsTheDataFolderIsTheRootWithItsFolders) {
  auto root = resolve_storage_root(directories_);
  ASSERT_TRUE(root) << root.error();
  EXPECT_EQ(*root, directories_.data_dir);
  for (const char* folder : {"projects", "analysis-cache", "logs"}) {
    EXPECT_TRUE(std::filesystem::is_directory(directories_.data_dir / folder)) << folder;
  }
  EXPECT_TRUE(std::filesystem::is_directory(directories_.config_dir));
}

TEST_F(StorageRootTest, AConfiguredRootReceivesTheApplicationLog) {
  auto custom = root_ / "elsewhere";
  write_settings(R"({"schemaVersion": 1, "rootDirectory": ")" + custom.string() + "\"}");
  ASSERT_TRUE(append_app_log(directories_, "info", "x", "y"));
  EXPECT_TRUE(std::filesystem::exists(custom / "logs" / "app.log.jsonl"));
  EXPECT_FALSE(std::filesystem::exists(directories_.data_dir / "logs"));
}

struct BrokenSettings {
  std::string text;
  std::string message_start;
};

TEST_F(StorageRootTest, ABrokenSettingsFileFailsEveryResolution) {
  const std::vector<BrokenSettings> cases = {
      {"{", "Thiết lập thư mục lưu trữ bị lỗi: "},
      {R"({"schemaVersion":1,"rootDirectory":"/r","extra":0})", "Thiết lập thư mục lưu trữ bị lỗi: "},
      {R"({"schemaVersion":1})", "Thiết lập thư mục lưu trữ bị lỗi: "},
      {R"({"schemaVersion":2,"rootDirectory":"/r"})", "Phiên bản thiết lập thư mục lưu trữ không được hỗ trợ."},
      {R"([1,"relative/root"])", "Thư mục lưu trữ đã cấu hình không phải đường dẫn tuyệt đối."},
      {R"({"schemaVersion":1,"rootDirectory":""})", "Thư mục lưu trữ đã cấu hình không phải đường dẫn tuyệt đối."},
  };
  for (const auto& [text, message_start] : cases) {
    write_settings(text);
    auto root = resolve_storage_root(directories_);
    ASSERT_FALSE(root) << text;
    EXPECT_THAT(root.error(), StartsWith(message_start)) << text;
    EXPECT_FALSE(append_app_log(directories_, "info", "x", "y")) << text;
  }
}

}  // namespace
}  // namespace clipmora::testing
