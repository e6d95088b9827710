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
// BM_AnalysisStages times the two stages of the same analysis through the
// engine, its voice-activity detection and its recognition (from loading the
// model to the answer), as the engine's progress shows them: on a quiet
// machine and beside busy loops on every processor (`sh -c 'while :; do :;
// done'`, three per processor, as other work keeps a machine busy), with the
// engine on all processors and pinned to one (`taskset -c 0`). Given more
// processors, no stage should take longer.
//
// Usage: speech_recognition_bench [--benchmark_...]; whisper-cli is looked
// for as $CLIPMORA_WHISPER_CLI, else beside the whisper.cpp build this tree
// was configured with; the engine is $CLIPMORA_BENCH_ENGINE, else the one of
// this tree (another build's engine, to compare two of them).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/child_output.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/processors.h"
#include "speech/speech_recognition.h"
#include "support/engine_process.h"
#include "support/speech_model_folder.h"
#include "support/test_update_server.h"
#include "testing/temp_folder.h"
#include "support/test_media.h"
#include "testing/busy_loops.h"
#include "testing/test_paths.h"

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

// The engine under measure, started on every processor or on processor 0 alone.
EngineProcess start_engine(bool one_processor) {
  const fs::path root = setup().root.path();
  if (!fs::exists(root / "config" / "deployment.json")) {
    clipmora::testing::write_deployment(root / "config", clipmora::testing::offline_deployment());
  }
  const std::string engine =
      clipmora::environment_variable("CLIPMORA_BENCH_ENGINE").value_or(CLIPMORA_ENGINE_PATH);
  std::vector<std::string> arguments = EngineProcess::folder_arguments(root);
  if (!one_processor) return EngineProcess::start_program(engine, arguments);
  arguments.insert(arguments.begin(), {"-c", "0", engine});
  return EngineProcess::start_program("taskset", arguments);
}

void BM_AnalyzeProjectCommand(benchmark::State& state) {
  if (!setup().skip_reason.empty()) return state.SkipWithError(setup().skip_reason.c_str());
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto engine = start_engine(false);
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

struct StageSeconds {
  double detection = 0;
  double recognition = 0;
};

// One analysis, its stages timed by the engine's progress: detection from
// "Đang tìm các đoạn có giọng nói…" to "Đang nạp mô hình …", recognition from
// there to the answer.
std::optional<StageSeconds> analyse_in_stages(bool one_processor, std::string& failure) {
  auto engine = start_engine(one_processor);
  if (!engine.read_line()) {
    failure = "the engine wrote no ready line";
    return std::nullopt;
  }
  engine.send_line(analyze_request());
  std::optional<std::chrono::steady_clock::time_point> detecting, loading;
  std::optional<std::string> line;
  while ((line = engine.read_line(std::chrono::hours(2))) && line->rfind("{\"event\"", 0) == 0) {
    const auto now = std::chrono::steady_clock::now();
    if (!detecting && line->find("Đang tìm các đoạn có giọng nói") != std::string::npos) detecting = now;
    if (!loading && line->find("Đang nạp mô hình") != std::string::npos) loading = now;
  }
  const auto answered = std::chrono::steady_clock::now();
  engine.close_input();
  engine.wait_for_exit();
  if (!line || line->find("\"ok\"") == std::string::npos || !detecting || !loading) {
    failure = "the analysis failed: " + line.value_or("no reply");
    return std::nullopt;
  }
  return StageSeconds{std::chrono::duration<double>(*loading - *detecting).count(),
                      std::chrono::duration<double>(answered - *loading).count()};
}

// Arguments: busy loops per processor, and 1 to pin the engine to one processor.
void BM_AnalysisStages(benchmark::State& state) {
  if (!setup().skip_reason.empty()) return state.SkipWithError(setup().skip_reason.c_str());
  const clipmora::testing::BusyLoops busy(static_cast<unsigned>(state.range(0)) *
                                         std::max(clipmora::usable_processor_count(), 1u));
  StageSeconds total;
  for (auto _ : state) {
    std::string failure;
    const auto stages = analyse_in_stages(state.range(1) == 1, failure);
    if (!stages) return state.SkipWithError(failure.c_str());
    total.detection += stages->detection;
    total.recognition += stages->recognition;
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["detection_s"] = total.detection / runs;
  state.counters["recognition_s"] = total.recognition / runs;
}

BENCHMARK(BM_AnalyzeProjectCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WhisperCli)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AnalysisStages)
    ->ArgNames({"busy_per_processor", "one_processor"})
    ->ArgsProduct({{0, 3}, {0, 1}})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
