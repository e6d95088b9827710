// The speech-model folders and their installation from the update server.

#include "components/speech_models.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <thread>

#include "support/project_fixtures.h"
#include "testing/temp_folder.h"
#include "support/test_update_server.h"
#include "testing/zip_writer.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using testing::file_text;
using testing::PartLayout;
using testing::zip_archive;

// One dash per character, not per byte: the two-byte "ô" and "ì" and the four-byte emoji each
// become a single "-". Letters, digits, "-", "_" and "." pass through unchanged, while spaces and
// both kinds of slash are replaced.
TEST(SpeechModelFolders, MapEachCharacterOutsideTheSafeSetToOneDash) {
  EXPECT_EQ(speech_model_folder_name("large-v3_turbo.q5"), "large-v3_turbo.q5");
  EXPECT_EQ(speech_model_folder_name("vinai/PhoWhisper-tiny"), "vinai-PhoWhisper-tiny");
  EXPECT_EQ(speech_model_folder_name("mô hình 1"), "m--h-nh-1");
  EXPECT_EQ(speech_model_folder_name("a\\..\\b"), "a-..-b");
  EXPECT_EQ(speech_model_folder_name("😀"), "-");
}

// Each test gets its own temporary folder, holding the engine directories and a local update
// server, so files and requests left by one test do not reach another.
class SpeechModelInstall : public ::testing::Test {
 protected:
  EngineDirectories directories() const { return testing::directories_under(temp_.path()); }
  // This is the folder that every speech model and the detector are installed under. The tests
  // build their expected paths from it rather than asking the code under test.
  fs::path models() const { return temp_ / "data" / "analysis-cache" / "speech-models"; }

  // Progress reports are appended to reports_ in the order they arrive, and stages() later
  // condenses them.
  Result<fs::path> install(std::string_view model) {
    return install_speech_model_files(directories(), installer_, model,
                                      [&](DownloadProgress report) { reports_.push_back(report); }, {});
  }

  // The component id is "model-" plus the model name, so "test-tiny" reports progress as
  // "model-test-tiny". It is served at version "1" with its archive laid out as separate part
  // files.
  Component model_entry(const std::string& model, std::vector<testing::ZipEntry> files) {
    Component entry = server_.serve_component("model-" + model, "1", zip_archive(files), 2, PartLayout::files);
    entry.model = model;
    return entry;
  }
  // The detector is a single component, "silero" 5.1.2 with model "silero-vad", served as byte
  // ranges. The install tests that succeed give its archive a ggml-silero-v5.1.2.bin.
  Component detector_entry(std::vector<testing::ZipEntry> files) {
    Component entry = server_.serve_component("silero", "5.1.2", zip_archive(files), 1, PartLayout::ranges);
    entry.model = "silero-vad";
    return entry;
  }
  void publish(std::vector<Component> speech_models) {
    // Only speech_models is filled in, so the published index offers no tools.
    ComponentIndex index;
    index.speech_models = std::move(speech_models);
    server_.publish_index(index);
  }
  void place(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  // Collapses runs of equal "id stage" pairs so that repeated progress reports count once. For
  // example, downloading, downloading, verifying for model-test-tiny becomes two entries. A stage
  // that comes back after a different stage is listed again.
  std::vector<std::string> stages() const {
    std::vector<std::string> seen;
    for (const auto& report : reports_) {
      if (seen.empty() || seen.back() != report.id + " " + report.stage) seen.push_back(report.id + " " + report.stage);
    }
    return seen;
  }

  // Members are built in declaration order, and each one below needs the one above it. The server
  // lives in temp_'s folder, the deployment comes from the server, the client from the deployment
  // and installer_ from the client. Reordering these lines would read members that are not yet
  // built.
  testing::TempFolder temp_;
  testing::TestUpdateServer server_{temp_.path()};
  const DeploymentSettings deployment_ = server_.deployment();
  const UpdateClient client_{deployment_};
  ComponentInstaller installer_{client_};
  std::vector<DownloadProgress> reports_;
};

TEST_F(SpeechModelInstall, TheFolderLiesUnderTheStorageRootAndNeverOutsideItsOwn) {
  // The slash becomes a dash, as in speech_model_folder_name. "silero-vad" is already a valid
  // folder name and is kept as it is.
  EXPECT_EQ(*speech_model_directory(directories(), "vinai/PhoWhisper-small"), models() / "vinai-PhoWhisper-small");
  EXPECT_EQ(*speech_model_directory(directories(), "silero-vad"), models() / "silero-vad");
  // Each of these would be empty, would name the models folder itself or its parent, or would
  // collide with the "download" folder beside the models. Each is refused with a message that
  // quotes the name.
  for (const char* refused : {"", ".", "..", "download"}) {
    auto folder = speech_model_directory(directories(), refused);
    ASSERT_FALSE(folder) << refused;
    EXPECT_EQ(folder.error(), std::string("Tên mô hình lời thoại \"") + refused + "\" không dùng được.");
  }
  // "../x" is accepted because the slash turns into a dash, which leaves the plain name "..-x"
  // inside the models folder.
  EXPECT_EQ(*speech_model_directory(directories(), "../x"), models() / "..-x");
}

TEST_F(SpeechModelInstall, AnInstalledModelIsReturnedAtOnceWithoutTheServer) {
  // The server could serve both: nothing is downloaded or reported all the same.
  publish({detector_entry({{"ggml-silero-v5.1.2.bin", "new detector"}}),
           model_entry("test-tiny", {{"ggml-model.bin", "new model"}})});
  // Both files are placed by hand, so the folder already has a model and a detector.
  place(models() / "test-tiny" / "ggml-model.bin", "model");
  place(models() / "test-tiny" / "ggml-silero-v5.1.2.bin", "detector");
  auto installed = install("test-tiny");
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, models() / "test-tiny");
  // There is no progress report and no request at all, not even for the index.
  EXPECT_TRUE(reports_.empty());
  EXPECT_TRUE(server_.server().requests().empty());
  // The local "model" text shows that the served "new model" did not overwrite it.
  EXPECT_EQ(file_text(models() / "test-tiny" / "ggml-model.bin"), "model");
}

TEST_F(SpeechModelInstall, InstallsTheModelAndTheDetectorIntoTheirFolders) {
  publish({detector_entry({{"ggml-silero-v5.1.2.bin", "detector"}}),
           model_entry("test-tiny", {{"ggml-model.bin", "model"}, {"README", "about"}})});
  auto installed = install("test-tiny");
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, models() / "test-tiny");
  EXPECT_EQ(file_text(models() / "test-tiny" / "ggml-model.bin"), "model");
  EXPECT_EQ(file_text(models() / "test-tiny" / "ggml-silero-v5.1.2.bin"), "detector");
  // The detector lands in its own silero-vad folder and also as a copy inside the model folder.
  EXPECT_EQ(file_text(models() / "silero-vad" / "ggml-silero-v5.1.2.bin"), "detector");
  // The download working folder remains but ends up empty, so no partial archive is left behind.
  EXPECT_THAT(testing::folder_entries(models()), ElementsAre("download", "silero-vad", "test-tiny"));
  EXPECT_THAT(testing::folder_entries(models() / "download"), ElementsAre());
  // The model comes first, then the detector. Once stages() has collapsed the repeats, each passes
  // through downloading, verifying, extracting and done exactly once.
  EXPECT_THAT(stages(), ElementsAre("model-test-tiny downloading", "model-test-tiny verifying",
                                    "model-test-tiny extracting", "model-test-tiny done", "silero downloading",
                                    "silero verifying", "silero extracting", "silero done"));
  // The index was fetched once for both.
  EXPECT_EQ(server_.server().requests_for("/manifest.json").size(), 1u);
}

TEST_F(SpeechModelInstall, ADetectorNamedByAFolderCountsAsMissing) {
  publish({detector_entry({{"ggml-silero-v5.1.2.bin", "detector"}})});
  place(models() / "test-tiny" / "ggml-model.bin", "model");
  // A folder sits at the detector's file path. The install treats it as absent and replaces it
  // with the downloaded file instead of failing.
  fs::create_directories(models() / "silero-vad" / "ggml-silero-v5.1.2.bin");
  auto installed = install("test-tiny");
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(file_text(models() / "silero-vad" / "ggml-silero-v5.1.2.bin"), "detector");
  // The model folder also lacked the detector, so it receives a copy as well.
  EXPECT_EQ(file_text(models() / "test-tiny" / "ggml-silero-v5.1.2.bin"), "detector");
}

TEST_F(SpeechModelInstall, EachMissingPieceHasItsMessage) {
  struct Case {
    const char* what;
    // This is a function so that each case's components are served only when the loop publishes
    // that case's index.
    std::function<std::vector<Component>()> index;
    const char* model;
    std::string message;
  };
  // The second case shows that the detector's entry is not accepted when it is asked for as a
  // speech model, even though its model is "silero-vad". The third message names the detector path
  // inside the model folder before giving the server's reason.
  const Case cases[] = {
      {"no entry for the model", [&] { return std::vector{detector_entry({{"ggml-silero-v5.1.2.bin", "d"}})}; },
       "test-tiny", "Máy chủ chưa có mô hình lời thoại test-tiny."},
      {"the detector asked for as a model",
       [&] { return std::vector{detector_entry({{"ggml-silero-v5.1.2.bin", "d"}})}; }, "silero-vad",
       "Máy chủ chưa có mô hình lời thoại silero-vad."},
      {"no entry for the detector", [&] { return std::vector{model_entry("test-tiny", {{"ggml-model.bin", "m"}})}; },
       "test-tiny",
       "Thiếu tệp bộ phát hiện giọng nói " + (models() / "test-tiny" / "ggml-silero-v5.1.2.bin").string() +
           " và không tải được: Máy chủ chưa có bộ phát hiện giọng nói."},
      {"a detector archive without the detector",
       [&] {
         // The detector archive holds "other" instead of ggml-silero-v5.1.2.bin.
         return std::vector{model_entry("test-tiny", {{"ggml-model.bin", "m"}}), detector_entry({{"other", "d"}})};
       },
       "test-tiny", "Gói bộ phát hiện giọng nói thiếu tệp."},
      {"a model archive without the model",
       [&] {
         // "model.bin" stands where ggml-model.bin is required, so the model archive counts as
         // lacking its file.
         return std::vector{model_entry("test-tiny", {{"model.bin", "m"}}),
                            detector_entry({{"ggml-silero-v5.1.2.bin", "d"}})};
       },
       "test-tiny", "Gói mô hình test-tiny thiếu tệp cần thiết."},
  };
  for (const auto& c : cases) {
    // Clears whatever an earlier case may have installed, so each case starts with no model and no
    // detector on disk.
    fs::remove_all(models());
    publish(c.index());
    auto installed = install(c.model);
    // The loop stops at the first case that succeeds when it should not, and names that case.
    ASSERT_FALSE(installed) << c.what;
    EXPECT_EQ(installed.error(), c.message) << c.what;
  }
}

TEST_F(SpeechModelInstall, TwoRequestsForOneModelDownloadItOnce) {
  const Component model = model_entry("test-tiny", {{"ggml-model.bin", "model"}});
  publish({model, detector_entry({{"ggml-silero-v5.1.2.bin", "detector"}})});
  const std::string first_part = "/" + model.parts[0].file;
  // Holds the first request for the model's first part until release(). This keeps the first
  // install in the middle of its download while the second one starts.
  server_.server().set_faults(first_part, {.hold = true});
  auto install_reporting_to = [&](std::vector<DownloadProgress>& reports) {
    return install_speech_model_files(directories(), installer_, "test-tiny",
                                      [&](DownloadProgress report) { reports.push_back(report); }, {});
  };
  std::optional<Result<fs::path>> first_outcome, second_outcome;
  std::vector<DownloadProgress> first_reports, second_reports;
  std::thread first([&] { first_outcome = install_reporting_to(first_reports); });
  // Waits until the held request has arrived, so the second thread starts only after the first is
  // downloading.
  const bool first_is_downloading = server_.server().wait_for_requests(first_part, 1);
  std::thread second([&] { second_outcome = install_reporting_to(second_reports); });
  server_.server().release();
  first.join();
  second.join();
  EXPECT_TRUE(first_is_downloading);
  // The ASSERTs come after both joins, because returning while a std::thread is still joinable
  // would call std::terminate.
  ASSERT_TRUE(*first_outcome) << first_outcome->error();
  ASSERT_TRUE(*second_outcome) << second_outcome->error();
  // One request for the first part and one for the detector's path show that the second install
  // did not download either piece again.
  EXPECT_EQ(server_.server().requests_for(first_part).size(), 1u);
  EXPECT_EQ(server_.server().requests_for("/components/silero-5.1.2/whole").size(), 1u);
  EXPECT_EQ(file_text(models() / "test-tiny" / "ggml-model.bin"), "model");
  // Only the request that downloaded the model reports its progress.
  auto reports_model = [](const std::vector<DownloadProgress>& reports) {
    return std::any_of(reports.begin(), reports.end(),
                       [](const DownloadProgress& report) { return report.id == "model-test-tiny"; });
  };
  EXPECT_TRUE(reports_model(first_reports));
  EXPECT_FALSE(reports_model(second_reports));
}

TEST_F(SpeechModelInstall, AnUnreachableServerIsTheFailure) {
  // This deployment's server cannot be reached. The error starts with the connection message, and
  // the reason that follows is not checked.
  const DeploymentSettings offline = testing::offline_deployment();
  const UpdateClient offline_client(offline);
  ComponentInstaller offline_installer(offline_client);
  auto installed = install_speech_model_files(directories(), offline_installer, "test-tiny", [](DownloadProgress) {}, {});
  ASSERT_FALSE(installed);
  EXPECT_THAT(installed.error(), StartsWith("Không kết nối được máy chủ: "));
}

// A model placed by hand without the detector, and no server to download
// the detector from: the message names the file that is missing before it
// says why it could not be downloaded.
TEST_F(SpeechModelInstall, AMissingDetectorThatCannotBeDownloadedIsNamed) {
  place(models() / "test-tiny" / "ggml-model.bin", "model");
  const DeploymentSettings offline = testing::offline_deployment();
  const UpdateClient offline_client(offline);
  ComponentInstaller offline_installer(offline_client);
  auto installed = install_speech_model_files(directories(), offline_installer, "test-tiny", [](DownloadProgress) {}, {});
  ASSERT_FALSE(installed);
  // The path named is the detector copy expected inside the model folder, not the one in
  // silero-vad.
  EXPECT_THAT(installed.error(), StartsWith("Thiếu tệp bộ phát hiện giọng nói " +
                                            (models() / "test-tiny" / "ggml-silero-v5.1.2.bin").string() +
                                            " và không tải được: Không kết nối được máy chủ: "));
}

TEST_F(SpeechModelInstall, AModelFolderWithoutTheDetectorGetsACopyOfTheInstalledOne) {
  // The server could serve a detector: the installed one is copied all the same.
  publish({detector_entry({{"ggml-silero-v5.1.2.bin", "new detector"}})});
  const fs::path folder = models() / "test-tiny";
  fs::create_directories(folder);
  std::ofstream(folder / "ggml-model.bin") << "model";
  fs::create_directories(models() / "silero-vad");
  std::ofstream(models() / "silero-vad" / "ggml-silero-v5.1.2.bin") << "installed detector";
  // Counts every progress report; copying the installed detector must produce none.
  int reports = 0;

  auto installed =
      install_speech_model_files(directories(), installer_, "test-tiny", [&](DownloadProgress) { ++reports; }, {});
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, folder);
  // There is no index fetch either: the copy is made without asking the server.
  EXPECT_TRUE(server_.server().requests().empty());
  EXPECT_EQ(testing::file_text(folder / "ggml-silero-v5.1.2.bin"), "installed detector");
  EXPECT_EQ(testing::file_text(folder / "ggml-model.bin"), "model");
  // The folder holds exactly these two files, with nothing left from an archive or a download.
  EXPECT_EQ(testing::folder_entries(folder), (std::vector<std::string>{"ggml-model.bin", "ggml-silero-v5.1.2.bin"}));
  EXPECT_EQ(reports, 0);
}

TEST_F(SpeechModelInstall, ADetectorThatCannotBeCopiedIsReported) {
  const fs::path folder = models() / "test-tiny";
  fs::create_directories(folder / "ggml-silero-v5.1.2.bin" / "in-the-way");  // a folder where the copy must go
  std::ofstream(folder / "ggml-model.bin") << "model";
  fs::create_directories(models() / "silero-vad");
  std::ofstream(models() / "silero-vad" / "ggml-silero-v5.1.2.bin") << "installed detector";

  // The model file is present but the detector cannot be written to the model folder, so the
  // install fails instead of downloading.
  auto installed = install_speech_model_files(directories(), installer_, "test-tiny", [](DownloadProgress) {}, {});
  ASSERT_FALSE(installed);
  // rfind from position 0 returns 0 only when the error begins with the copy message, so this is a
  // prefix check.
  EXPECT_EQ(installed.error().rfind("Không chép được bộ phát hiện giọng nói: ", 0), 0u) << installed.error();
}

}  // namespace
}  // namespace clipmora
