// A render of a 30 s plan at 1080 x 1920 through the real engine process
// (`render_video_command` with the default switches: loudness passes, voice
// clean-up, camera moves, decoder probes) against the same main FFmpeg
// command run directly. The engine's FFmpeg is a wrapper script that records
// each run's arguments and hands over to the real FFmpeg with exec; the
// recorded main command is then run again by itself, and so are the recorded
// loudness passes, which the render runs before its main command. The engine
// aims at no more than 1.05 times the direct main run's time; the time of the
// loudness passes shows how much of the difference is theirs. This program
// and every child run on 4 processors (the first 4 it may use), so the
// real-time factor (render time / video time) is the one of 4 threads.
//
// Usage: render_driver [runs]   (default 2; the median of the runs is shown)

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/json_value.h"
#include "json/json_wire_writer.h"
#include "platform/child_output.h"
#include "platform/process.h"
#include "support/engine_process.h"
#include "testing/temp_folder.h"
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;
using clipmora::JsonValue;
using clipmora::testing::EngineProcess;

constexpr double kVideoSeconds = 30.0;
constexpr int kProcessors = 4;

// Keeps this process (and so every child it starts) on its first 4 processors.
bool use_four_processors() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  cpu_set_t chosen;
  CPU_ZERO(&chosen);
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < kProcessors; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &chosen);
      ++taken;
    }
  }
  return taken == kProcessors && sched_setaffinity(0, sizeof chosen, &chosen) == 0;
}

std::string command_output(const std::string& command) {
  clipmora::ProcessCommand process{"/bin/sh", {"-c", command}};
  process.standard_output = clipmora::StdioMode::pipe;
  auto child = clipmora::start_process(process);
  std::string output;
  if (!child) return output;
  (void)clipmora::read_child_output(*child, [&output](std::string_view bytes) { output.append(bytes); },
                                    std::chrono::steady_clock::now() + std::chrono::minutes(1), {});
  (void)child->wait({});
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

// Seconds of one direct FFmpeg run; negative when it fails.
double time_direct_run(std::vector<std::string> arguments) {
  clipmora::ProcessCommand command{"ffmpeg", std::move(arguments)};
  command.standard_output = clipmora::StdioMode::pipe;
  command.standard_error = clipmora::StdioMode::pipe;
  const auto started = std::chrono::steady_clock::now();
  auto child = clipmora::start_process(command);
  if (!child) return -1;
  auto output = clipmora::read_child_output(*child, [](std::string_view) {},
                                            std::chrono::steady_clock::now() + std::chrono::hours(1), {});
  auto exit = child->wait({});
  if (!output || !exit || !exit->succeeded()) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// The arguments of each FFmpeg run the wrapper recorded since the folder was
// last emptied (one file per run, one argument per line), in order of start;
// a run's filter graph file is the wrapper's copy, as the render removes its
// own once it has ended.
std::vector<std::vector<std::string>> recorded_runs(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return std::stoi(a.stem().string()) < std::stoi(b.stem().string());
  });
  std::vector<std::vector<std::string>> runs;
  for (const fs::path& file : files) {
    std::ifstream in(file);
    std::vector<std::string> arguments;
    for (std::string line; std::getline(in, line);) arguments.push_back(line);
    const auto graph = std::find(arguments.begin(), arguments.end(), "-filter_complex_script");
    if (graph != arguments.end() && graph + 1 != arguments.end()) {
      *(graph + 1) = "file:" + fs::path(file).replace_extension(".graph").string();
    }
    runs.push_back(std::move(arguments));
  }
  return runs;
}

bool has_argument(const std::vector<std::string>& arguments, const std::string& wanted) {
  return std::find(arguments.begin(), arguments.end(), wanted) != arguments.end();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::stoi(argv[1]) : 2;
  if (!use_four_processors()) {
    std::fprintf(stderr, "cannot keep the benchmark on %d processors\n", kProcessors);
    return 1;
  }
  clipmora::testing::TempFolder root;
  const fs::path source = root / "source.mp4";
  clipmora::testing::run_test_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1080x1920:rate=30", "-f", "lavfi", "-i",
                                      "sine=frequency=300:sample_rate=48000", "-t", "30", "-c:v", "libx264", "-preset",
                                      "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", source.string()});

  // The wrapper: each run's arguments, one per line, in a file of its own
  // numbered in order of start, and a copy of its filter graph file beside
  // it, then the real FFmpeg.
  const std::string real_ffmpeg = command_output("command -v ffmpeg");
  const fs::path record = root / "runs";
  fs::create_directories(record);
  const fs::path bin = root / "data" / "tools" / "recording-ffmpeg";
  const std::string runs_folder = "'" + record.string() + "'";
  clipmora::testing::write_fake_tool(
      bin, "ffmpeg",
      "n=$(ls " + runs_folder + " | grep -c 'txt$')\nprintf '%s\\n' \"$@\" > " + runs_folder +
          "/$n.txt\nnext=; for a; do [ -n \"$next\" ] && cp \"${a#file:}\" " + runs_folder +
          "/$n.graph; next=; [ \"$a\" = -filter_complex_script ] && next=1; done\nexec " + real_ffmpeg + " \"$@\"");
  std::ofstream(root / "data" / "tools" / "installed.json")
      << R"({"tools":{"ffmpeg":{"version":"1","binDir":")" << bin.string() << R"("}}})";

  auto engine = EngineProcess::start_in(root.path());
  if (!engine.read_line()) {
    std::fprintf(stderr, "the engine wrote no ready line\n");
    return 1;
  }
  std::vector<double> engine_seconds;
  std::vector<double> direct_seconds;
  std::vector<double> loudness_seconds;
  for (int run = 0; run < runs; ++run) {
    fs::remove_all(record);
    fs::create_directories(record);
    const fs::path output = root / ("render-" + std::to_string(run) + ".mp4");
    const JsonValue request = {
        {"jobId", "bench-" + std::to_string(run)},
        {"outputPath", output.string()},
        {"width", 1080},
        {"height", 1920},
        {"plan",
         {{"schemaVersion", 1},
          {"sources",
           {{{"id", "a"}, {"path", source.string()}, {"name", "source.mp4"}, {"durationMs", 30000}, {"hasAudio", true},
             {"width", 1080}, {"height", 1920}}}},
          {"segments",
           {{{"sourceId", "a"}, {"startMs", 0}, {"endMs", 12000}, {"reason", "mở đầu"}},
            {{"sourceId", "a"}, {"startMs", 12000}, {"endMs", 30000}, {"reason", "phần chính"}}}},
          {"hooks", JsonValue::array()},
          {"keywords", JsonValue::array()},
          {"sections", JsonValue::array()}}},
    };
    const auto started = std::chrono::steady_clock::now();
    engine.send_line(clipmora::write_wire_json(
        JsonValue{{"id", run + 1}, {"method", "render_video_command"}, {"params", {{"request", request}}}}));
    std::optional<std::string> reply;
    while (auto line = engine.read_line(std::chrono::hours(1))) {
      if (line->find("\"event\"") == std::string::npos) {
        reply = line;
        break;
      }
    }
    engine_seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (!reply || reply->find("\"ok\"") == std::string::npos) {
      std::fprintf(stderr, "the render failed: %s\n", reply ? reply->c_str() : "no reply");
      return 1;
    }

    std::vector<std::string> main_command;
    double loudness = 0;
    for (auto& arguments : recorded_runs(record)) {
      if (has_argument(arguments, "-progress")) {
        main_command = std::move(arguments);
      } else if (has_argument(arguments, "null") && !has_argument(arguments, "-hwaccel")) {
        const double pass = time_direct_run(arguments);  // a loudness pass
        if (pass < 0) {
          std::fprintf(stderr, "a direct loudness pass failed\n");
          return 1;
        }
        loudness += pass;
      }
    }
    if (main_command.empty()) {
      std::fprintf(stderr, "the main command was not recorded\n");
      return 1;
    }
    main_command.back() = (root / ("direct-" + std::to_string(run) + ".mp4")).string();
    const double direct = time_direct_run(main_command);
    if (direct < 0) {
      std::fprintf(stderr, "the direct run failed\n");
      return 1;
    }
    direct_seconds.push_back(direct);
    loudness_seconds.push_back(loudness);
  }

  const double engine_median = median(engine_seconds);
  const double direct_median = median(direct_seconds);
  std::printf("video              30 s at 1080x1920, %d processors, %d runs\n", kProcessors, runs);
  std::printf("engine render      %.2f s  (real-time factor %.2f)\n", engine_median, engine_median / kVideoSeconds);
  std::printf("FFmpeg directly    %.2f s  (real-time factor %.2f)\n", direct_median, direct_median / kVideoSeconds);
  std::printf("engine / direct    %.3f  (aim: at most 1.05)\n", engine_median / direct_median);
  const double loudness_median = median(loudness_seconds);
  std::printf("loudness passes    %.2f s  run directly\n", loudness_median);
  std::printf("engine / (direct + loudness passes)  %.3f\n", engine_median / (direct_median + loudness_median));
  return 0;
}
