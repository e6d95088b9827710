// The speech-model folders and the "already installed" road of their installation.

#include "components/speech_models.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/project_fixtures.h"
#include "support/temp_folder.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

TEST(SpeechModelFolders, MapEachCharacterOutsideTheSafeSetToOneDash) {
  EXPECT_EQ(speech_model_folder_name("large-v3_turbo.q5"), "large-v3_turbo.q5");
  EXPECT_EQ(speech_model_folder_name("vinai/PhoWhisper-tiny"), "vinai-PhoWhisper-tiny");
  EXPECT_EQ(speech_model_folder_name("mô hình 1"), "m--h-nh-1");
  EXPECT_EQ(speech_model_folder_name("a\\..\\b"), "a-..-b");
  EXPECT_EQ(speech_model_folder_name("😀"), "-");
}

class SpeechModelInstall : public ::testing::Test {
 protected:
  EngineDirectories directories() const { return testing::directories_under(temp_.path()); }
  fs::path models() const { return temp_ / "data" / "analysis-cache" / "speech-models"; }

  testing::TempFolder temp_;
};

TEST_F(SpeechModelInstall, TheFolderLiesUnderTheStorageRootAndNeverOutsideItsOwn) {
  EXPECT_EQ(*speech_model_directory(directories(), "vinai/PhoWhisper-small"), models() / "vinai-PhoWhisper-small");
  EXPECT_EQ(*speech_model_directory(directories(), "silero-vad"), models() / "silero-vad");
  for (const char* refused : {"", ".", "..", "download"}) {
    auto folder = speech_model_directory(directories(), refused);
    ASSERT_FALSE(folder) << refused;
    EXPECT_EQ(folder.error(), std::string("Tên mô hình lời thoại \"") + refused + "\" không dùng được.");
  }
  EXPECT_EQ(*speech_model_directory(directories(), "../x"), models() / "..-x");
}

TEST_F(SpeechModelInstall, AnInstalledModelIsReturnedAtOnceWithoutProgress) {
  const fs::path folder = models() / "test-tiny";
  fs::create_directories(folder);
  std::ofstream(folder / "ggml-model.bin") << "model";
  int reports = 0;
  auto count_reports = [&](DownloadProgress) { ++reports; };

  EXPECT_EQ(install_speech_model_files(directories(), "test-tiny", count_reports).error(),
            "Chưa có mô hình lời thoại test-tiny. Hãy mở Thiết lập để tải mô hình.");
  fs::create_directories(folder / "ggml-silero-v5.1.2.bin");  // a folder is no detector file
  EXPECT_FALSE(install_speech_model_files(directories(), "test-tiny", count_reports));

  fs::remove(folder / "ggml-silero-v5.1.2.bin");
  std::ofstream(folder / "ggml-silero-v5.1.2.bin") << "detector";
  auto installed = install_speech_model_files(directories(), "test-tiny", count_reports);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, folder);
  EXPECT_EQ(reports, 0);
}

TEST_F(SpeechModelInstall, AModelFolderWithoutTheDetectorGetsACopyOfTheInstalledOne) {
  const fs::path folder = models() / "test-tiny";
  fs::create_directories(folder);
  std::ofstream(folder / "ggml-model.bin") << "model";
  fs::create_directories(models() / "silero-vad");
  std::ofstream(models() / "silero-vad" / "ggml-silero-v5.1.2.bin") << "installed detector";
  int reports = 0;

  auto installed = install_speech_model_files(directories(), "test-tiny", [&](DownloadProgress) { ++reports; });
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, folder);
  EXPECT_EQ(testing::file_text(folder / "ggml-silero-v5.1.2.bin"), "installed detector");
  EXPECT_EQ(testing::file_text(folder / "ggml-model.bin"), "model");
  EXPECT_EQ(testing::folder_entries(folder), (std::vector<std::string>{"ggml-model.bin", "ggml-silero-v5.1.2.bin"}));
  EXPECT_EQ(reports, 0);
}

TEST_F(SpeechModelInstall, ADetectorThatCannotBeCopiedIsReported) {
  const fs::path folder = models() / "test-tiny";
  fs::create_directories(folder / "ggml-silero-v5.1.2.bin" / "in-the-way");  // a folder where the copy must go
  std::ofstream(folder / "ggml-model.bin") << "model";
  fs::create_directories(models() / "silero-vad");
  std::ofstream(models() / "silero-vad" / "ggml-silero-v5.1.2.bin") << "installed detector";

  auto installed = install_speech_model_files(directories(), "test-tiny", [](DownloadProgress) {});
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().rfind("Không chép được bộ phát hiện giọng nói: ", 0), 0u) << installed.error();
}

}  // namespace
}  // namespace clipmora
