// The component and setup methods through the real engine process, against
// the loopback update server: FFmpeg installed and then run through the
// tool launcher, a speech model installed, the setup status, and an error
// report the server receives.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/json_value.h"
#include "json/json_wire_writer.h"
#include "support/engine_calls.h"
#include "support/engine_process.h"
#include "support/project_fixtures.h"
#include "testing/temp_folder.h"
#include "support/test_update_server.h"
#include "testing/zip_writer.h"
#include "tools/installed_tool_dirs.h"

namespace clipmora::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A program that records each of its runs beside itself.
constexpr const char* kRecordingTool = "#!/bin/sh\necho \"$0 $*\" >> \"$(dirname \"$0\")/runs.log\"\nexit 0\n";

// The constructor body runs after root_ and update_server_ exist. It writes the deployment into
// config before any test starts an engine.
class ComponentMethods : public ::testing::Test {
 protected:
  ComponentMethods() { write_deployment(root_ / "config", update_server_.deployment()); }

  fs::path data() const { return root_ / "data"; }
  EngineProcess start_engine() {
    auto engine = EngineProcess::start_in(root_.path());
    // Only the presence of a first line is checked, not its text; EXPECT lets the test go on after
    // a failure.
    EXPECT_TRUE(engine.read_line());  // the ready line
    return engine;
  }
  EngineReply call(EngineProcess& engine, std::uint64_t id, const std::string& method,
                   const JsonValue& params = nullptr) {
    // The reply is awaited by id, and the events sent meanwhile come back in EngineReply.events.
    send_engine_request(engine, id, method, params);
    return await_engine_reply(engine, id);
  }
  static std::vector<std::string> stages(const std::vector<JsonValue>& events) {
    std::vector<std::string> seen;
    for (const auto& event : events) {
      const std::string stage = event["stage"];
      // Only consecutive repeats collapse. Many "downloading" events become one, but a stage that
      // comes back after another stage is listed again.
      if (seen.empty() || seen.back() != stage) seen.push_back(stage);
    }
    return seen;
  }

  TempFolder root_;
  // update_server_ is declared after root_, so it is constructed with the folder already made.
  TestUpdateServer update_server_{root_.path()};
};

TEST_F(ComponentMethods, InstalledFFmpegIsRecordedAndRunByTheNextToolStatus) {
  // Mode 0100755 marks a regular file with rwxr-xr-x, so both scripts can be run once unpacked.
  const std::string archive = zip_archive({{"ffmpeg-7.1/bin/ffmpeg", kRecordingTool, 0100755},
                                           {"ffmpeg-7.1/bin/ffprobe", kRecordingTool, 0100755},
                                           {"ffmpeg-7.1/LICENSE", std::string(50'000, 'l')}});
  // Served as 8 byte ranges of one whole-archive path, so 8 requests go to that path below.
  Component ffmpeg = update_server_.serve_component("ffmpeg", "7.1-test", archive, 8, PartLayout::ranges);
  ComponentIndex index;
  index.tools = {ffmpeg};
  update_server_.publish_index(index);

  auto engine = start_engine();
  // FFmpeg of the system runs, so only an explicit request installs.
  const EngineReply installed = call(engine, 1, "install_tools", {{"ids", {"ffmpeg"}}});
  ASSERT_TRUE(installed.answer.contains("ok")) << installed.answer;
  EXPECT_THAT(stages(installed.events), ElementsAre("downloading", "verifying", "extracting", "done"));
  const JsonValue& first = installed.events.front();
  // The first event has 0 downloaded bytes and 0 percent, with the archive's full size as the
  // total.
  EXPECT_EQ(first, (JsonValue{{"downloadedBytes", 0}, {"id", "ffmpeg"}, {"percent", 0}, {"stage", "downloading"},
                              {"totalBytes", archive.size()}}));
  // Comparing the exact wire text pins key order and number formatting, not just the values.
  EXPECT_EQ(write_wire_json(installed.events.back()),
            R"({"downloadedBytes":)" + std::to_string(archive.size()) + R"(,"id":"ffmpeg","percent":100,"stage":"done",)"
            R"("totalBytes":)" + std::to_string(archive.size()) + "}");
  EXPECT_EQ(update_server_.server().requests_for("/components/ffmpeg-7.1-test/whole").size(), 8u);

  const JsonValue& status = installed.answer["ok"];
  EXPECT_EQ(status["serverReachable"], true);
  EXPECT_EQ(status["tools"][0]["installedVersion"], "7.1-test");
  EXPECT_EQ(status["tools"][0]["latestVersion"], "7.1-test");
  EXPECT_EQ(status["tools"][0]["updateAvailable"], false);
  const fs::path install_folder = data() / "tools" / "ffmpeg";
  // The installed-tools record gives the install folder itself as bin_dir, while the binaries sit
  // under ffmpeg-7.1/bin.
  EXPECT_EQ(read_installed_tools(data())["ffmpeg"].bin_dir, install_folder.string());
  EXPECT_TRUE(fs::exists(install_folder / "ffmpeg-7.1" / "bin" / "ffmpeg"));
}

TEST_F(ComponentMethods, TheInstalledToolIsFoundByTheLauncherAtOnce) {
  const std::string archive =
      zip_archive({{"bin/ffmpeg", kRecordingTool, 0100755}, {"bin/ffprobe", kRecordingTool, 0100755}});
  // The component says its binaries are in "bin", so the launcher looks in data/tools/ffmpeg/bin.
  Component ffmpeg = update_server_.serve_component("ffmpeg", "7.1-test", archive, 3, PartLayout::urls);
  ffmpeg.bin_dir = "bin";
  ComponentIndex index;
  index.tools = {ffmpeg};
  update_server_.publish_index(index);

  auto engine = start_engine();
  // The index lists only ffmpeg, yet asking for "whisper" as well still gets an ok answer.
  const EngineReply installed = call(engine, 1, "install_tools", {{"ids", {"ffmpeg", "whisper"}}});
  ASSERT_TRUE(installed.answer.contains("ok")) << installed.answer;
  const fs::path bin = data() / "tools" / "ffmpeg" / "bin";
  // The setup status that answered already ran the installed copies.
  EXPECT_EQ(installed.answer["ok"]["tools"][0]["source"], "installed");
  EXPECT_EQ(installed.answer["ok"]["toolsReady"], true);
  const std::string runs_before = file_text(bin / "runs.log");
  // Each run of the recording tool appends "$0 $*", which here is the tool's full path followed by
  // " -version".
  EXPECT_THAT(runs_before, HasSubstr((bin / "ffmpeg").string() + " -version"));

  const EngineReply tools = call(engine, 2, "get_tool_status");
  EXPECT_EQ(tools.answer, (JsonValue{{"ok", {{"aiConfigured", false}, {"ffmpegAvailable", true},
                                             {"ffprobeAvailable", true}}}}));
  // One tool status runs ffmpeg and then ffprobe once each, adding exactly two lines to runs.log.
  EXPECT_EQ(file_text(bin / "runs.log"),
            runs_before + (bin / "ffmpeg").string() + " -version\n" + (bin / "ffprobe").string() + " -version\n");
  for (const auto& request : update_server_.server().requests()) {
    // Every part download must go over TLS and carry the engine's user agent.
    if (request.path.find("/part-") != std::string::npos) {
      EXPECT_TRUE(request.tls);
      EXPECT_EQ(request.user_agent, "ClipmoraEngine/0.2.21");
    }
  }
}

TEST_F(ComponentMethods, InstallsASpeechModelAndAnswersTrue) {
  Component model = update_server_.serve_component(
      "whisper-test", "1", zip_archive({{"ggml-model.bin", std::string(30'000, 'm')}}), 4, PartLayout::files);
  model.model = "test-tiny";
  // The detector is served as raw bytes under a file name, not as a zip, and is stored unchanged.
  Component detector = update_server_.serve_component("silero", "5.1.2", std::string(2'000, 'd'), 1,
                                                      PartLayout::files, "ggml-silero-v5.1.2.bin");
  detector.model = "silero-vad";
  ComponentIndex index;
  index.speech_models = {model, detector};
  update_server_.publish_index(index);

  auto engine = start_engine();
  const EngineReply installed = call(engine, 1, "install_speech_model", {{"model", "test-tiny"}});
  EXPECT_EQ(installed.answer, (JsonValue{{"ok", true}}));
  ASSERT_FALSE(installed.events.empty());
  EXPECT_EQ(installed.events.front()["id"], "whisper-test");
  // Events start with the model's id and end with the detector's, so the model installs first.
  EXPECT_EQ(installed.events.back()["id"], "silero");
  const fs::path folder = data() / "analysis-cache" / "speech-models" / "test-tiny";
  EXPECT_EQ(file_text(folder / "ggml-model.bin"), std::string(30'000, 'm'));
  EXPECT_EQ(file_text(folder / "ggml-silero-v5.1.2.bin"), std::string(2'000, 'd'));

  // Asked again, the model is there: no request reaches the server.
  const std::size_t requests = update_server_.server().requests().size();
  // With both files present, no new request reaches the server.
  EXPECT_EQ(call(engine, 2, "install_speech_model", {{"model", "test-tiny"}}).answer, (JsonValue{{"ok", true}}));
  EXPECT_EQ(update_server_.server().requests().size(), requests);

  const EngineReply missing = call(engine, 3, "install_speech_model", {{"model", "large-v3-turbo"}});
  // A model the index lacks gets an error that names the model.
  EXPECT_EQ(missing.answer, (JsonValue{{"error", "Máy chủ chưa có mô hình lời thoại large-v3-turbo."}}));
}

TEST_F(ComponentMethods, SetupStatusAndErrorReportReachTheServer) {
  update_server_.publish_index({});
  auto engine = start_engine();
  // The integer given as params does not change the answer.
  const EngineReply status = call(engine, 1, "get_setup_status", 42);  // params ignored
  ASSERT_TRUE(status.answer.contains("ok")) << status.answer;
  const JsonValue& setup = status.answer["ok"];
  EXPECT_EQ(setup["serverReachable"], true);
  // With an empty index, the latest version and the size stay null.
  EXPECT_EQ(setup["tools"][0]["latestVersion"], nullptr);
  EXPECT_EQ(setup["tools"][0]["sizeBytes"], nullptr);
  EXPECT_EQ(setup["speechModel"], (JsonValue{{"model", "large-v3-turbo"}, {"ready", false}, {"sizeBytes", nullptr}}));
  EXPECT_EQ(setup["aiConfigured"], false);

  // A key the user typed into a log line is redacted on its way to the log,
  // so it never reaches the server.
  std::string key = "sk-";
  // The key is "sk-" followed by "q7" twenty times, 43 characters in all.
  for (int i = 0; i < 20; ++i) key += "q7";  // a long random-looking run, digits among the letters
  EXPECT_TRUE(call(engine, 2, "record_ui_log", {{"level", "error"}, {"area", "giao diện"}, {"message", "key=" + key}})
                  .answer.contains("ok"));
  const EngineReply report = call(engine, 3, "send_error_report", {{"note", "Máy treo khi xuất video."}});
  // The report answers with its id, and the server receives exactly one body.
  EXPECT_EQ(report.answer, (JsonValue{{"ok", "bao-loi-1"}}));
  const auto received = update_server_.server().requests_for("/reports");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_THAT(received[0].body, Not(HasSubstr(key)));
  const JsonValue body = JsonValue::parse(received[0].body);
  EXPECT_EQ(body["note"], "Máy treo khi xuất video.");
  // The report carries the same setup status as the one read above.
  EXPECT_EQ(body["setup"], setup);
  // The last log entry in the report is the UI line just recorded.
  EXPECT_EQ(body["logs"].back()["area"], "giao diện");
}

TEST_F(ComponentMethods, AiConfiguredFollowsTheStoredKeys) {
  DeploymentSettings deployment = update_server_.deployment();
  // The keys are kept under the temporary root; the deployment is written again before the engine
  // starts.
  deployment.key_protection_folder = (root_ / "user-keys").string();
  write_deployment(root_ / "config", deployment);
  update_server_.publish_index({});
  auto engine = start_engine();
  EXPECT_EQ(call(engine, 1, "get_tool_status").answer["ok"]["aiConfigured"], false);
  const EngineReply added =
      call(engine, 2, "add_ai_api_key", {{"provider", "gemini"}, {"apiKey", "AIza" + std::string(35, 'k')}});
  ASSERT_TRUE(added.answer.contains("ok")) << added.answer;
  EXPECT_EQ(call(engine, 3, "get_tool_status").answer["ok"]["aiConfigured"], true);
  // After one stored key, both status methods report AI as configured.
  EXPECT_EQ(call(engine, 4, "get_setup_status").answer["ok"]["aiConfigured"], true);
}

}  // namespace
}  // namespace clipmora::testing
