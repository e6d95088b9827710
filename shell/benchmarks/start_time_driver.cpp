// How long the shell takes from the start of its process to the load event
// of its page, for a first start (slot a seeded from the bootstrap bundle)
// and a warm start (the slot kept), beside the same time of a bare GTK
// window with an empty WebKit view started the same way (bare_webview, the
// floor). The aim: a warm start within 1.3 times the floor.
//
// The shell runs from a temporary folder beside a bootstrap bundle whose
// page asks the engine for anything on its load event; the bundle's
// "engine" is a script that writes the wall-clock time it started at, in
// nanoseconds, into its data folder. The bundle also carries a copy of the
// real engine program, so that seeding a slot copies as much as a real
// bundle. Needs $DISPLAY.
//
// Usage: start_time_driver [runs]

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "testing/file_contents.h"
#include "testing/temp_folder.h"

namespace {

using namespace clipmora;
namespace fs = std::filesystem;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr std::chrono::seconds kLimit{60};

constexpr std::string_view kPage =
    "<!doctype html><html lang=\"vi\"><head><meta charset=\"utf-8\"><title>Clipmora</title></head>"
    "<body><p>Trang</p><script>addEventListener('load', () => window.clipmora.invoke('engine_call', "
    "{method: 'get_app_info', params: null, events: new window.clipmora.Channel(() => {})}));</script></body></html>";

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Runs the command and waits for `report` to hold a time; the milliseconds
// from the start to that time, nothing when it did not come in time.
std::optional<double> time_to_load(ProcessCommand command, const fs::path& report) {
  fs::remove(report);
  const std::int64_t started = now_ns();
  auto child = start_process(command);
  if (!child) {
    std::fprintf(stderr, "cannot start %s: %s\n", command.program.c_str(), child.error().c_str());
    return std::nullopt;
  }
  const auto until = std::chrono::steady_clock::now() + kLimit;
  std::optional<double> elapsed;
  while (std::chrono::steady_clock::now() < until) {
    const std::string text = testing::file_text(report);
    if (!text.empty() && text.back() == '\n') {
      elapsed = static_cast<double>(std::stoll(text) - started) / 1e6;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  child->kill();
  (void)child->wait({});
  return elapsed;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "start_time_driver needs an X display ($DISPLAY)\n");
    return 2;
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  testing::TempFolder root;
  fs::create_directories(root / "bin");
  fs::copy_file(CLIPMORA_SHELL_PATH, root / "bin" / "clipmora");
  const fs::path bundle = root / "bin" / "bundle-bootstrap";
  write(bundle / "ui" / "index.html", kPage);
  write(bundle / "bundle.json", R"({"version": "1.0.0"})");
  write(bundle / "engine" / "clipmora-engine", "#!/bin/sh\necho \"$(date +%s%N)\" > \"$2/loaded\"\n");
  fs::permissions(bundle / "engine" / "clipmora-engine", fs::perms::owner_all);
  fs::copy_file(CLIPMORA_BOOTSTRAP_ENGINE_PATH, bundle / "engine" / "clipmora-engine.real");
  fs::create_directories(bundle / "engine" / "scripts");
  fs::create_directories(bundle / "engine" / "sfx");

  // The same surroundings for both programs: no desktop session services.
  auto command_for = [](const fs::path& home, std::vector<std::string> program) {
    ProcessCommand command;
    command.program = "/usr/bin/env";
    command.arguments = {"XDG_DATA_HOME=" + home.string(), "NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory",
                         "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    command.arguments.insert(command.arguments.end(), program.begin(), program.end());
    return command;
  };

  std::vector<double> floor, first, warm;
  for (int run = 0; run < runs; ++run) {
    const fs::path floor_report = root / "floor-loaded";
    auto floor_time =
        time_to_load(command_for(root / "floor-home", {CLIPMORA_BARE_WEBVIEW_PATH, floor_report.string()}), floor_report);
    const fs::path home = root / ("home-" + std::to_string(run));
    const fs::path data = home / "com.tevanor.clipmora";
    auto first_time = time_to_load(command_for(home, {(root / "bin" / "clipmora").string()}), data / "loaded");
    auto warm_time = time_to_load(command_for(home, {(root / "bin" / "clipmora").string()}), data / "loaded");
    if (!floor_time || !first_time || !warm_time) {
      std::fprintf(stderr, "a run did not reach its page's load event within %lld s\n",
                   static_cast<long long>(kLimit.count()));
      return 1;
    }
    floor.push_back(*floor_time);
    first.push_back(*first_time);
    warm.push_back(*warm_time);
  }
  const double floor_ms = median(floor);
  std::printf("start to the page's load event, median of %d runs:\n", runs);
  std::printf("  bare GTK window, empty WebKit view (floor)  %7.0f ms\n", floor_ms);
  std::printf("  shell, first start (slot a seeded)          %7.0f ms  %.2fx\n", median(first),
              median(first) / floor_ms);
  std::printf("  shell, warm start                           %7.0f ms  %.2fx (aim: at most 1.3x)\n", median(warm),
              median(warm) / floor_ms);
  return 0;
}
