// Speech recognition of the same 60 s of speech through the engine's
// `analyze_project_command` (a fresh engine process each time, so the model
// is loaded each time, with FFmpeg's audio extraction and the engine's own
// voice-activity chunks) and through whisper.cpp's command-line example
// `whisper-cli` built from the same source, with the same model, thread
// count, beam size, context and voice-activity settings. The engine aims at
// no more than 1.10 times whisper-cli's time; the whisper-cli row reports the
// ratio as its counter `engine_ratio`.
//
// The model is the generated tiny test model (random weights): the times
// compare the machinery, not the quality of recognition. The speech is
// jfk.wav from the shared test data, repeated to 60 s.
//
// Usage: speech_recognition_bench [--benchmark_...]; whisper-cli is looked
// for as $CLIPMORA_WHISPER_CLI, else beside the whisper.cpp build this tree
// was configured with.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/child_output.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "speech/speech_recognition.h"
#include "support/engine_process.h"
#include "support/speech_model_folder.h"
#include "testing/temp_folder.h"
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;
using clipmora::testing::EngineProcess;

constexpr const char* kModelName = "test-tiny";

// Runs a program to its end with its output discarded; throws when it fails.
void run_program(const std::string& program, const std::vector<std::string>& arguments) {
  clipmora::ProcessCommand command;
  command.program = program;
  command.arguments = arguments;
  command.standard_output = clipmora::StdioMode::pipe;
  command.standard_error = clipmora::StdioMode::pipe;
  auto child = clipmora::start_process(command);
  if (!child) throw std::runtime_error(program + " did not start: " + child.error());
  auto output = clipmora::read_child_output(*child, [](std::string_view) {},
                                            std::chrono::steady_clock::now() + std::chrono::minutes(30), {});
  auto exit = child->wait({});
  if (!output || !exit || !exit->succeeded()) {
    throw std::runtime_error(program + " failed: " + (output ? output->error_text : output.error()));
  }
}

// The prepared files: the speech as a WAV for whisper-cli and the same
// samples (PCM in MOV) as a video for the engine, and the engine's folders
// with the model installed.
struct SpeechSetup {
  clipmora::testing::TempFolder root;
  fs::path wav;
  fs::path video;
  fs::path model_folder;
  std::string whisper_cli;
  std::string skip_reason;

  SpeechSetup() {
    const auto jfk = clipmora::testing::shared_jfk_speech();
    const auto silero = clipmora::testing::shared_silero_model();
    if (!jfk || !silero) {
      skip_reason = "the shared test data (jfk.wav, Silero model) is absent";
      return;
    }
    whisper_cli = clipmora::environment_variable("CLIPMORA_WHISPER_CLI").value_or(CLIPMORA_WHISPER_CLI);
    if (!fs::is_regular_file(whisper_cli)) {
      skip_reason = "whisper-cli not found at " + whisper_cli;
      return;
    }
    wav = root / "speech.wav";
    run_program("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-stream_loop", "5", "-i",
                           jfk->string(), "-t", "60", "-ac", "1", "-ar", "16000", "-c:a", "pcm_s16le", wav.string()});
    video = root / "speech.mov";
    run_program("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                           "color=c=gray:size=160x120:rate=5", "-i", wav.string(), "-shortest", "-c:v", "libx264",
                           "-preset", "ultrafast", "-c:a", "copy", video.string()});
    model_folder = root / "data" / "analysis-cache" / "speech-models" / kModelName;
    clipmora::testing::fill_speech_model_folder(model_folder, *silero);
  }
};

SpeechSetup& setup() {
  static SpeechSetup prepared;
  return prepared;
}

std::string analyze_request() {
  return R"({"id":1,"method":"analyze_project_command","params":{"paths":[")" + setup().video.string() +
         R"("],"config":{"whisperModel":")" + kModelName + R"(","force":true}}})";
}

// Mean seconds of one engine run, kept for the ratio that the whisper-cli
// benchmark, registered after it, reports.
std::optional<double> engine_mean_seconds;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_AnalyzeProjectCommand(benchmark::State& state) {
  if (!setup().skip_reason.empty()) return state.SkipWithError(setup().skip_reason.c_str());
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto engine = EngineProcess::start_in(setup().root.path());
    if (!engine.read_line()) return state.SkipWithError("the engine wrote no ready line");
    engine.send_line(analyze_request());
    std::optional<std::string> line;
    while ((line = engine.read_line(std::chrono::minutes(30))) && line->rfind("{\"event\"", 0) == 0) {
    }
    if (!line || line->find("\"ok\"") == std::string::npos) {
      return state.SkipWithError(("the analysis failed: " + line.value_or("no reply")).c_str());
    }
    engine.close_input();
    engine.wait_for_exit();
    total += seconds_since(start);
  }
  engine_mean_seconds = total / static_cast<double>(state.iterations());
}

void BM_WhisperCli(benchmark::State& state) {
  if (!setup().skip_reason.empty()) return state.SkipWithError(setup().skip_reason.c_str());
  const std::vector<std::string> arguments = {"-m",    (setup().model_folder / "ggml-model.bin").string(),
                                              "-f",    setup().wav.string(),
                                              "-l",    "vi",
                                              "-t",    std::to_string(clipmora::speech_thread_count()),
                                              "-bs",   "3",
                                              "-mc",   "64",
                                              "-dtw",  "tiny",
                                              "-np",   "--vad",
                                              "-vm",   (setup().model_folder / "ggml-silero-v5.1.2.bin").string(),
                                              "-vt",   "0.5",
                                              "-vspd", "250",
                                              "-vsd",  "450",
                                              "-vp",   "200",
                                              "-vo",   "0.1"};
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    run_program(setup().whisper_cli, arguments);
    total += seconds_since(start);
  }
  // The engine's time over whisper-cli's: the aim is at most 1.10.
  if (engine_mean_seconds) {
    state.counters["engine_ratio"] = *engine_mean_seconds / (total / static_cast<double>(state.iterations()));
  }
}

BENCHMARK(BM_AnalyzeProjectCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WhisperCli)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
