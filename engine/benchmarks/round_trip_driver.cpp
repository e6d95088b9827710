// Pipelined round trips through the real engine process: one client writes
// 20,000 requests without waiting and reads the 20,000 replies, keeping the
// engine's input open until the last reply has come. The same load through
// the bare floor program (floor_echo_driver, beside this program) gives the
// floor; the engine aims at no more than 3 times the floor's time.
//
// Usage: round_trip_driver [request count]

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "support/engine_process.h"
#include "testing/temp_folder.h"

namespace {

using clipmora::testing::EngineProcess;

// Seconds from the first request written to the last reply read; negative
// when a reply is missing.
double time_round_trips(EngineProcess& process, int count) {
  std::string requests;
  for (int id = 1; id <= count; ++id) {
    requests += "{\"id\":" + std::to_string(id) + ",\"method\":\"get_app_info\"}\n";
  }
  auto started = std::chrono::steady_clock::now();
  std::thread client_writer([&] { process.send_bytes(requests); });
  int replies = 0;
  while (replies < count && process.read_line(std::chrono::seconds(30))) ++replies;
  auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  client_writer.join();
  process.close_input();
  process.wait_for_exit();
  return replies == count ? elapsed : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::stoi(argv[1]) : 20'000;

  clipmora::testing::TempFolder folder;
  auto engine = EngineProcess::start_in(folder.path());
  if (!engine.read_line()) {
    std::fprintf(stderr, "the engine wrote no ready line\n");
    return 1;
  }
  const double engine_seconds = time_round_trips(engine, count);

  auto floor_program = std::filesystem::path(argv[0]).parent_path() / "floor_echo_driver";
  auto floor = EngineProcess::start_program(floor_program.string(), {});
  const double floor_seconds = time_round_trips(floor, count);

  if (engine_seconds < 0 || floor_seconds < 0) {
    std::fprintf(stderr, "replies were missing (engine %.3f s, floor %.3f s)\n", engine_seconds, floor_seconds);
    return 1;
  }
  std::printf("requests           %d\n", count);
  std::printf("engine             %.3f s  (%.0f round trips/s)\n", engine_seconds, count / engine_seconds);
  std::printf("floor              %.3f s  (%.0f round trips/s)\n", floor_seconds, count / floor_seconds);
  std::printf("engine / floor     %.2f  (aim: at most 3)\n", engine_seconds / floor_seconds);
  return 0;
}
