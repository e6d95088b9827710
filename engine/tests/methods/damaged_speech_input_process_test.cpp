// Damaged speech models and detectors, and audio whose samples are no
// numbers, through the real engine: the analysis answers with its message,
// the engine lives on, its standard output carries nothing but protocol
// lines, and nothing is cached.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/json_value.h"
#include "json/json_wire_writer.h"
#include "support/engine_process.h"
#include "support/project_fixtures.h"
#include "support/speech_model_folder.h"
#include "testing/temp_folder.h"
#include "support/test_media.h"
#include "support/tiny_whisper_model.h"
#include "testing/test_paths.h"

namespace clipmora::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;

// A speech model in a sanitized build on a busy machine can take minutes
// between two lines of the engine: the patience of one step, thrice.
constexpr auto kDamagedInputWait = 3 * kPatience;

// The whole error a request gets when the model file in the model folder cannot be loaded. The
// first four cases compare their entire reply to this text, so any change to the engine's wording
// must be mirrored here.
constexpr const char* kModelLoadFailure = "Không nạp được mô hình lời thoại: Failed to create a new whisper context.";
// The whole error for a detector file that cannot be loaded, with the model file intact. The last
// three cases expect it, so the detector fails on its own even when the model beside it is sound.
constexpr const char* kDetectorLoadFailure = "Không nạp được bộ phát hiện giọng nói: Whisper returned a null pointer.";

// Truncates, so installing under a name that already has files replaces them. Binary mode writes
// the damaged bytes exactly as given. A failed write is not checked here.
void write_bytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Each test gets a fresh temporary root that the engine runs in, so the caches and models of one
// test never reach another.
class DamagedSpeechInput : public ::testing::Test {
 protected:
  // The shared Silero detector and speech recording are optional test data; without them every
  // test here is skipped. The generated tiny model is written to root/tiny.bin so the cases can
  // read it back and damage it.
  void SetUp() override {
    silero_ = shared_silero_model();
    jfk_ = shared_jfk_speech();
    if (!silero_ || !jfk_) GTEST_SKIP() << "shared test data (" << CLIPMORA_SHARED_TESTDATA << ") is absent";
    write_tiny_whisper_model(root_ / "tiny.bin");
  }

  // The folder a model named by "whisperModel" is installed into, under the data folder's analysis
  // cache.
  fs::path model_folder(const std::string& model) const {
    return root_ / "data" / "analysis-cache" / "speech-models" / model;
  }
  // Writes a model file and a detector file under the model's own folder. Each case uses a
  // distinct name, so no case can pick up files installed by an earlier one.
  void install(const std::string& model, const std::string& model_bytes, const std::string& detector_bytes) {
    fs::create_directories(model_folder(model));
    write_bytes(model_folder(model) / "ggml-model.bin", model_bytes);
    write_bytes(model_folder(model) / "ggml-silero-v5.1.2.bin", detector_bytes);
  }
  // Analyses the clip with the model; the reply's line. Every line before it
  // must be a protocol line of this request.
  JsonValue analyze(EngineProcess& engine, std::uint64_t id, const fs::path& clip, const std::string& model) {
    // One clip and the model name: the smallest analyze request the cases need.
    const JsonValue params = {{"paths", {clip.string()}}, {"config", {{"whisperModel", model}}}};
    engine.send_line(write_wire_json(JsonValue{{"id", id}, {"method", "analyze_project_command"}, {"params", params}}));
    // read_line returns nothing once the wait runs out or the output ends, which ends the loop and
    // reaches the failure below.
    while (auto line = engine.read_line(kDamagedInputWait)) {
      // Parses without throwing: a line that is not JSON comes back discarded instead of aborting
      // the test.
      const JsonValue value = JsonValue::parse(*line, nullptr, false);
      // A line that is not JSON, not an object, or carries another id breaks the rule that stdout
      // carries only this request's protocol lines. It is reported and skipped, so the reply after
      // it is still found.
      if (value.is_discarded() || !value.is_object() || value.value("id", JsonValue()) != id) {
        ADD_FAILURE() << "not a protocol line of request " << id << ": " << *line;
        continue;
      }
      // Progress events carry "event"; the first line of this id without one is the reply.
      if (!value.contains("event")) return value;
    }
    // Standard error is attached, since it is the only trace of why the engine fell silent.
    ADD_FAILURE() << "no reply to request " << id << "; standard error: " << engine.standard_error();
    return JsonValue();
  }
  // Walks the whole cache, speech-model folders included, and collects every file named
  // analysis.json. An empty result means no analysis was written.
  std::vector<fs::path> cached_analyses() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root_ / "data" / "analysis-cache")) {
      if (entry.path().filename() == "analysis.json") files.push_back(entry.path());
    }
    return files;
  }

  // Declared before the optionals. The fixture removes the folder when it is destroyed.
  TempFolder root_;
  std::optional<fs::path> silero_;
  std::optional<fs::path> jfk_;
};

TEST_F(DamagedSpeechInput, DamagedModelAndDetectorFilesAreRefusedWithTheirLoadMessages) {
  // The generated model's bytes and the shared detector's bytes, the intact material each case
  // damages or swaps.
  const std::string tiny = file_text(root_ / "tiny.bin");
  const std::string silero = file_text(*silero_);
  // Each case names its own model folder and pairs a model file and a detector file with the exact
  // error the reply must carry.
  const struct {
    std::string model;  // the last part "tiny" chooses the alignment heads the generated model has
    std::string model_bytes;
    std::string detector_bytes;
    std::string message;
  } cases[] = {
      {"noise-tiny", ggml_magic_and_noise(tiny.size()), silero, kModelLoadFailure},
      {"detector-as-model-tiny", silero, silero, kModelLoadFailure},
      {"cut-after-vocabulary-tiny", tiny.substr(0, tiny_whisper_model_tensors_offset(tiny)), silero, kModelLoadFailure},
      {"cut-in-a-tensor-tiny", tiny.substr(0, tiny.size() - 1000), silero, kModelLoadFailure},
      {"model-as-detector-tiny", tiny, tiny, kDetectorLoadFailure},
      {"noise-detector-tiny", tiny, ggml_magic_and_noise(silero.size()), kDetectorLoadFailure},
      {"cut-detector-tiny", tiny, silero.substr(0, silero.size() / 2), kDetectorLoadFailure},
  };
  // The clip has speech, so the analysis must load both the model and the detector. A silent clip
  // would need neither and would never reach the damaged files.
  const fs::path clip = make_test_clip(root_ / "clips", "speech", {.sound = ClipSound::speech, .speech_file = *jfk_});
  // One engine serves every case, so surviving one damaged load is tested by the next request to
  // the same process.
  auto engine = EngineProcess::start_in(root_.path());
  ASSERT_TRUE(engine.read_line());  // the ready line

  // Ids start at 1 and rise once per case, so each reply is matched to its own case.
  std::uint64_t id = 0;
  for (const auto& [model, model_bytes, detector_bytes, message] : cases) {
    install(model, model_bytes, detector_bytes);
    ++id;
    // The reply must be exactly the error and the id, with no extra fields. The model name is
    // printed so a failure names its case.
    EXPECT_EQ(analyze(engine, id, clip, model), (JsonValue{{"error", message}, {"id", id}})) << model;
  }
  // Failed analyses leave no cached analysis behind.
  EXPECT_THAT(cached_analyses(), IsEmpty());

  // A plain request after all the failures shows the engine still answers.
  engine.send_line(R"({"id":100,"method":"get_app_info"})");
  EXPECT_THAT(engine.read_line().value_or(""), ::testing::HasSubstr(R"("id":100,"ok")"));
  // Closing input should end the engine. It must print nothing more, and exit normally, not by a
  // signal.
  engine.close_input();
  EXPECT_EQ(engine.read_remaining_lines(), std::vector<std::string>{});
  auto exit = engine.wait_for_exit();
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(exit->succeeded()) << "signal " << exit->signal;
}

TEST_F(DamagedSpeechInput, SamplesThatAreNoNumbersAreHeardAsSilence) {
  // An intact model and detector, so only the samples of the audio are unusual here.
  install("test-tiny", file_text(root_ / "tiny.bin"), file_text(*silero_));
  // A six-second mkv clip whose speech track holds samples that are not finite numbers.
  const fs::path clip = make_test_clip(root_ / "clips", "float",
                                       {.seconds = 6.0,
                                        .extension = "mkv",
                                        .sound = ClipSound::speech_with_non_finite_samples,
                                        .speech_file = *jfk_});
  auto engine = EngineProcess::start_in(root_.path());
  ASSERT_TRUE(engine.read_line());  // the ready line

  // The analysis must succeed and report its transcript as completed, not fail on those samples.
  const JsonValue reply = analyze(engine, 1, clip, "test-tiny");
  ASSERT_TRUE(reply.contains("ok")) << reply;
  EXPECT_EQ(reply["ok"]["sources"][0]["analysis"]["transcriptCompleted"], true);
  // After the reply, the engine must print nothing further and exit successfully.
  engine.close_input();
  EXPECT_EQ(engine.read_remaining_lines(), std::vector<std::string>{});
  auto exit = engine.wait_for_exit();
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(exit->succeeded()) << "signal " << exit->signal;
}

}  // namespace
}  // namespace clipmora::testing
