// The setup status and the tool status, with fake tools and the loopback
// update server.

#include "components/setup_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "support/fake_tools.h"
#include "support/project_fixtures.h"
#include "testing/process_state.h"
#include "testing/temp_folder.h"
#include "support/test_update_server.h"
#include "testing/waiting.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Tests collect_setup_status and the checks beneath it. Each case builds its own world: an index
// published on the loopback update server, an installed.json written by hand, fake ffmpeg and
// ffprobe scripts that exit 0 or 1, and speech model files under the data folder. The status then
// reports readiness, source, versions and sizes. Offline deployments show what is still computed
// without the index, and tool_version_runs is checked to stop hanging tools along with what they
// started.
const std::string kSetupDigest(64, 'a');

Component entry(std::string id, std::string version, std::uint64_t size, std::optional<std::string> model = {}) {
  Component component;
  component.id = std::move(id);
  component.version = std::move(version);
  component.size = size;
  // Every entry carries the same placeholder digest; no test here downloads a part.
  component.sha256 = kSetupDigest;
  // One part named c/<id>, as large as the whole component.
  component.parts = {Part{"c/" + component.id, std::nullopt, std::nullopt, size, kSetupDigest}};
  component.model = std::move(model);
  return component;
}

class SetupCheck : public ::testing::Test {
 protected:
  SetupCheck() {
    ComponentIndex index;
    // Two FFmpeg entries; the status uses the first, 7.1, not the higher 9.9.
    index.tools = {entry("ffmpeg", "7.1", 80'000'000), entry("ffmpeg", "9.9", 1)};
    // The model large-v3-turbo is described by the whisper-large entry through its model field.
    // The entry whose id matches, of 5 bytes, is the one the status must not pick.
    index.speech_models = {entry("large-v3-turbo", "1", 5), entry("whisper-large", "1", 1'600'000'000, "large-v3-turbo")};
    update_server_.publish_index(index);
  }
  void install_ffmpeg_entry(const std::string& version) {
    fs::create_directories(temp_ / "data" / "tools");
    // Writes installed.json by hand, recording only a version and a binDir.
    std::ofstream(temp_ / "data" / "tools" / "installed.json")
        << R"({"tools":{"ffmpeg":{"version":")" + version + R"(","binDir":"/deleted/since"}}})";
  }
  void tools_run(bool ffmpeg, bool ffprobe) {
    // Each fake tool exits 0 to pass or 1 to fail.
    tools_.script("ffmpeg", ffmpeg ? "exit 0" : "exit 1");
    tools_.script("ffprobe", ffprobe ? "exit 0" : "exit 1");
  }
  SetupStatus collect(const UpdateClient& client) {
    // The true passed here shows up as ai_configured in the status.
    return collect_setup_status(directories_, client, tools_, true, {});
  }

  testing::TempFolder temp_;
  const EngineDirectories directories_ = testing::directories_under(temp_.path());
  testing::TestUpdateServer update_server_{temp_.path()};
  const DeploymentSettings deployment_ = update_server_.deployment();
  const UpdateClient client_{deployment_};
  testing::FakeTools tools_;
};

TEST_F(SetupCheck, TheFullPictureWithTheServerReachable) {
  tools_run(true, true);
  install_ffmpeg_entry("7.0");
  const SetupStatus status = collect(client_);
  ASSERT_EQ(status.tools.size(), 1u);
  const ComponentStatus& ffmpeg = status.tools[0];
  EXPECT_EQ(ffmpeg.id, "ffmpeg");
  EXPECT_EQ(ffmpeg.label, "Bộ xử lý video FFmpeg");
  EXPECT_TRUE(ffmpeg.ready);
  EXPECT_EQ(ffmpeg.source, "installed");  // the entry counts, although its folder is gone
  EXPECT_EQ(ffmpeg.installed_version, "7.0");
  EXPECT_EQ(ffmpeg.latest_version, "7.1");  // the first FFmpeg of the index
  EXPECT_EQ(ffmpeg.size_bytes, 80'000'000u);
  EXPECT_TRUE(ffmpeg.update_available);
  // The entry whose `model` names the model, not the one whose id does.
  EXPECT_EQ(status.speech_model.model, "large-v3-turbo");
  EXPECT_EQ(status.speech_model.size_bytes, 1'600'000'000u);
  EXPECT_FALSE(status.speech_model.ready);
  EXPECT_TRUE(status.ai_configured);
  EXPECT_TRUE(status.server_reachable);
  EXPECT_TRUE(status.tools_ready);
}

TEST_F(SetupCheck, ReadinessSourceAndUpdateOfFFmpeg) {
  struct Case {
    const char* what;
    bool ffmpeg_runs;
    bool ffprobe_runs;
    std::optional<std::string> installed;
    bool ready;
    const char* source;
    bool update;
  };
  // update_available compares the installed version with the index's 7.1. Both 7.0 and 8.0 differ
  // and count, 7.1 does not, and with no installed version there is nothing to update. Readiness
  // needs both tools to run, and source falls to missing when either fails.
  const Case cases[] = {
      {"on the system only", true, true, std::nullopt, true, "system", false},
      {"installed at the index's version", true, true, "7.1", true, "installed", false},
      {"installed newer than the index", true, true, "8.0", true, "installed", true},
      {"installed but not running", false, true, "7.0", false, "missing", true},
      {"ffprobe missing", true, false, std::nullopt, false, "missing", false},
  };
  for (const auto& c : cases) {
    // Clears the installed.json and any models left by the previous case.
    fs::remove_all(temp_ / "data");
    if (c.installed) install_ffmpeg_entry(*c.installed);
    tools_run(c.ffmpeg_runs, c.ffprobe_runs);
    const SetupStatus status = collect(client_);
    EXPECT_EQ(status.tools[0].ready, c.ready) << c.what;
    EXPECT_EQ(status.tools[0].source, c.source) << c.what;
    EXPECT_EQ(status.tools[0].update_available, c.update) << c.what;
    // With FFmpeg the only tool, tools_ready equals its ready.
    EXPECT_EQ(status.tools_ready, c.ready) << c.what;
  }
}

TEST_F(SetupCheck, WithoutTheServerEverythingElseIsStillComputed) {
  tools_run(true, true);
  install_ffmpeg_entry("7.0");
  const fs::path model = temp_ / "data" / "analysis-cache" / "speech-models" / "large-v3-turbo";
  fs::create_directories(model);
  std::ofstream(model / "ggml-model.bin") << "m";
  // The model and the voice-activity detector both lie in the model's folder, so the model is
  // ready without the index.
  std::ofstream(model / "ggml-silero-v5.1.2.bin") << "d";

  const DeploymentSettings offline = testing::offline_deployment();
  const SetupStatus status = collect(UpdateClient(offline));
  EXPECT_FALSE(status.server_reachable);
  // With no index, the latest version and the size are unknown and no update is offered, while the
  // installed record still gives the version and source.
  EXPECT_EQ(status.tools[0].latest_version, std::nullopt);
  EXPECT_EQ(status.tools[0].size_bytes, std::nullopt);
  EXPECT_FALSE(status.tools[0].update_available);
  EXPECT_EQ(status.tools[0].installed_version, "7.0");
  EXPECT_EQ(status.tools[0].source, "installed");
  EXPECT_TRUE(status.speech_model.ready);
  EXPECT_EQ(status.speech_model.size_bytes, std::nullopt);
}

// Ready means that an analysis with the model needs no download: the
// voice-activity model may lie in its own shared folder, from which the
// analysis copies it beside the model.
TEST_F(SetupCheck, TheSpeechModelIsReadyWhenItsAnalysisNeedsNoDownload) {
  const fs::path models = temp_ / "data" / "analysis-cache" / "speech-models";
  const fs::path model_file = models / "large-v3-turbo" / "ggml-model.bin";
  const fs::path detector_beside = models / "large-v3-turbo" / "ggml-silero-v5.1.2.bin";
  const fs::path detector_shared = models / "silero-vad" / "ggml-silero-v5.1.2.bin";
  struct Case {
    const char* what;
    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    bool ready;
  };
  const Case cases[] = {
      {"nothing placed", {}, {}, false},
      {"the model alone", {model_file}, {}, false},
      {"both files in the model's folder", {model_file, detector_beside}, {}, true},
      {"the detector only in its shared folder", {model_file, detector_shared}, {}, true},
      {"the shared detector without the model", {detector_shared}, {}, false},
      {"a folder in place of the shared detector", {model_file}, {detector_shared}, false},
  };
  tools_.remove("ffmpeg");  // the tools play no part here
  const DeploymentSettings offline = testing::offline_deployment();
  for (const auto& c : cases) {
    fs::remove_all(temp_ / "data");
    for (const auto& file : c.files) {
      fs::create_directories(file.parent_path());
      std::ofstream(file) << "m";
    }
    // A folder at the detector's shared path does not count as the detector.
    for (const auto& folder : c.folders) fs::create_directories(folder);
    EXPECT_EQ(collect(UpdateClient(offline)).speech_model.ready, c.ready) << c.what;
  }
}

TEST_F(SetupCheck, FFmpegThatFailsIsNotFollowedByFFprobe) {
  tools_run(false, true);
  // FFmpeg fails, so ffprobe is never started.
  EXPECT_FALSE(ffmpeg_component_runs(tools_, "ffmpeg", {}));
  EXPECT_THAT(tools_.started_programs(), ElementsAre("ffmpeg"));
  tools_run(true, true);
  // An id other than ffmpeg gives false even though both tools run, and the log still shows a
  // single ffmpeg start.
  EXPECT_FALSE(ffmpeg_component_runs(tools_, "whisper", {}));
  EXPECT_THAT(tools_.started_programs(), ElementsAre("ffmpeg"));
}

TEST_F(SetupCheck, TheToolStatusRunsBothToolsWithoutTheNetwork) {
  tools_run(false, true);
  // Unlike the setup check, both tools are run even when ffmpeg fails.
  const ToolStatus status = check_tool_status(tools_, false, {});
  EXPECT_FALSE(status.ffmpeg_available);
  EXPECT_TRUE(status.ffprobe_available);
  EXPECT_FALSE(status.ai_configured);
  EXPECT_THAT(tools_.started_programs(), ElementsAre("ffmpeg", "ffprobe"));
  // The tool status needs no index, so the update server gets no request.
  EXPECT_TRUE(update_server_.server().requests().empty());
}

TEST_F(SetupCheck, AToolThatHangsIsStoppedAtItsLimit) {
  tools_.script("ffmpeg", "exec sleep 60");
  // The script sleeps for 60 s, so the 200 ms limit ends the check with false.
  EXPECT_FALSE(tool_version_runs(tools_, "ffmpeg", {}, std::chrono::milliseconds(200)));
  tools_.remove("ffmpeg");
  // With no program at all, the check is false too, under its default limit.
  EXPECT_FALSE(tool_version_runs(tools_, "ffmpeg", {}));
}

TEST_F(SetupCheck, AToolThatHangsIsStoppedAtItsLimitWithWhatItStarted) {
  // A wrapper that starts the real program and waits for it.
  const fs::path started = temp_ / "started";
  // The wrapper starts sleep in the background, writes its process id to `started` and waits, so
  // stopping the wrapper alone would leave sleep running.
  tools_.script("ffmpeg", "sleep 300 >/dev/null & echo $! > '" + started.string() + "'; wait");
  EXPECT_FALSE(tool_version_runs(tools_, "ffmpeg", {}, std::chrono::seconds(1)));
  int program = 0;
  // Stays 0 if the file was never written, which the assertion below catches.
  std::ifstream(started) >> program;
  ASSERT_GT(program, 0);
  // The started program must end as well, within the shared patience.
  EXPECT_TRUE(testing::process_ends_within(program, testing::kPatience));
  // Cleanup, so a failing case does not leave a 300 s sleep behind.
  if (!testing::process_has_ended(program)) ::kill(program, SIGKILL);
}

}  // namespace
}  // namespace clipmora
