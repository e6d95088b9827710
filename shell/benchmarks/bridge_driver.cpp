// Pipelined requests through the bridge to the real engine process: one
// thread makes 10,000 get_app_info requests without waiting, and their
// replies come back to their callbacks. The floor is the same request lines
// written straight to a second engine's input, each with its own write as
// the bridge makes them, and their reply lines read straight from its
// output. The bridge aims at no more than 1.2 times the floor's time.
//
// Usage: bridge_driver [request count]

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/engine_bridge.h"
#include "platform/input_lines.h"
#include "platform/pipes.h"
#include "platform/process.h"
#include "testing/temp_folder.h"

namespace {

using namespace clipmora;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kLimit{120};

EnginePaths engine_paths(const std::filesystem::path& root) {
  EnginePaths paths{CLIPMORA_ENGINE_PATH, root / "data", root / "config", root / "scripts", root / "sfx"};
  for (const auto& folder : {paths.data_dir, paths.config_dir, paths.scripts_dir, paths.sfx_dir}) {
    std::filesystem::create_directories(folder);
  }
  return paths;
}

// Seconds from the first request made to the last reply received; negative
// when replies were missing or failed.
double time_through_bridge(const EnginePaths& paths, int count) {
  auto bridge = new_engine_bridge(paths);
  if (!request_engine_and_wait(*bridge, "get_app_info", nullptr)) return -1;  // the engine is up

  std::mutex mutex;
  std::condition_variable changed;
  int answered = 0;
  int failed = 0;
  const auto started = Clock::now();
  for (int i = 0; i < count; ++i) {
    request_engine(*bridge, "get_app_info", nullptr, std::nullopt, [&](Result<JsonValue> outcome) {
      std::lock_guard lock(mutex);
      ++answered;
      if (!outcome) ++failed;
      if (answered == count) changed.notify_all();
    });
  }
  std::unique_lock lock(mutex);
  const bool all = changed.wait_for(lock, kLimit, [&] { return answered == count; });
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  lock.unlock();
  shutdown_engine(*bridge);
  return all && failed == 0 ? seconds : -1;
}

// The same, written and read straight through the engine's pipes.
double time_straight(const EnginePaths& paths, int count) {
  ProcessCommand command;
  command.program = paths.engine_executable.string();
  command.arguments = {"--data-dir",    paths.data_dir.string(),    "--config-dir", paths.config_dir.string(),
                       "--scripts-dir", paths.scripts_dir.string(), "--sfx-dir",    paths.sfx_dir.string()};
  command.standard_input = StdioMode::pipe;
  command.standard_output = StdioMode::pipe;
  auto engine = start_process(command);
  if (!engine) return -1;
  InputLineReader output(engine->standard_output().get());
  if (!output.next_line()) return -1;  // the ready line

  std::vector<std::string> lines;
  for (int id = 1; id <= count; ++id) {
    lines.push_back("{\"id\":" + std::to_string(id) + ",\"method\":\"get_app_info\",\"params\":null}\n");
  }
  const auto started = Clock::now();
  std::thread writer([&] {
    for (const auto& line : lines) {
      if (!write_all(engine->standard_input().get(), line)) return;
    }
  });
  int replies = 0;
  while (replies < count && output.next_line()) ++replies;
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  writer.join();
  engine->standard_input().reset();
  (void)engine->wait_for(std::chrono::seconds(10));
  return replies == count ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::stoi(argv[1]) : 10'000;
  clipmora::testing::TempFolder folder;
  const auto paths = engine_paths(folder.path());

  const double straight_seconds = time_straight(paths, count);
  const double bridge_seconds = time_through_bridge(paths, count);
  if (bridge_seconds < 0 || straight_seconds < 0) {
    std::fprintf(stderr, "replies were missing (bridge %.3f s, straight %.3f s)\n", bridge_seconds, straight_seconds);
    return 1;
  }
  std::printf("requests           %d\n", count);
  std::printf("bridge             %.3f s  (%.0f round trips/s)\n", bridge_seconds, count / bridge_seconds);
  std::printf("straight           %.3f s  (%.0f round trips/s)\n", straight_seconds, count / straight_seconds);
  std::printf("bridge / straight  %.2f  (aim: at most 1.2)\n", bridge_seconds / straight_seconds);
  return 0;
}
