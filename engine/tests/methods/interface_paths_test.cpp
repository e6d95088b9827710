// Paths and folders named by a request that hold a NUL character: the
// operating system would read such a path only up to the NUL, so it would
// name another file or folder than the text does. Each method refuses it with
// its own message and touches nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "core/json_value.h"
#include "json/json_record.h"
#include "methods/dispatch.h"
#include "support/fake_tools.h"
#include "support/project_fixtures.h"
#include "testing/temp_folder.h"

namespace clipmora::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;

class InterfacePathsTest : public ::testing::Test {
 protected:
  InterfacePathsTest() {
    auto tools = std::make_unique<FakeTools>();
    tools_ = tools.get();
    services_ = std::make_unique<EngineServices>(directories_under(root_.path()), DeploymentSettings{}, std::move(tools));
    fs::create_directories(real());
    std::ofstream(root_ / "secret") << "nội dung bí mật";
    std::ofstream(root_ / "clip.mp4") << "not read";
  }

  Result<JsonValue> dispatch(const std::string& method, JsonValue params) {
    return dispatch_request(*services_, method, std::move(params), EventSink([](JsonValue) {}), std::stop_token());
  }
  // The text of `path` with a NUL and `tail` after it.
  static std::string cut_at_nul(const fs::path& path, const std::string& tail) {
    return path.string() + std::string(1, '\0') + tail;
  }
  fs::path real() const { return root_ / "real"; }

  TempFolder root_;
  FakeTools* tools_ = nullptr;
  std::unique_ptr<EngineServices> services_;
};

TEST_F(InterfacePathsTest, EachMethodRefusesAPathWithANulCharacterWithItsOwnMessage) {
  const ProjectAnalysis analysis{1, {sample_analyzed_source("v1", "clip.mp4", {"Xin chào."})}};
  const std::string probed = cut_at_nul(root_ / "clip.mp4", ".mkv");
  const struct {
    std::string method;
    JsonValue params;
    std::string message;
  } cases[] = {
      {"read_reference_script_file_command",
       {{"path", cut_at_nul(root_ / "secret", ".txt")}},
       "Đường dẫn kịch bản không phải là tệp."},
      {"set_storage_directory", {{"directory", cut_at_nul(real(), "/elsewhere")}}, "Đường dẫn lưu trữ không phải thư mục."},
      {"open_transcript_directory_command",
       {{"directory", cut_at_nul(real(), "/x")}},
       "Thư mục xuất transcript không tồn tại hoặc không phải thư mục."},
      {"probe_media_files", {{"paths", {probed}}}, "Không tìm thấy video nguồn: " + probed},
      {"export_project_transcripts_command",
       {{"analysis", to_json_value(analysis)}, {"directory", cut_at_nul(real(), "/../elsewhere")}},
       "Thư mục xuất transcript không tồn tại hoặc không phải thư mục."},
  };
  for (const auto& [method, params, message] : cases) {
    auto answer = dispatch(method, params);
    ASSERT_FALSE(answer) << method << " answered " << answer.value();
    EXPECT_EQ(answer.error(), message) << method;
  }

  EXPECT_THAT(folder_entries(real()), IsEmpty());
  EXPECT_FALSE(fs::exists(root_ / "config" / "storage-settings.json"));
  EXPECT_THAT(tools_->opened_folders(), IsEmpty());
  EXPECT_THAT(tools_->started_programs(), IsEmpty());
}

}  // namespace
}  // namespace clipmora::testing
