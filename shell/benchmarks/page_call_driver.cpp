// How long one engine_call takes as a page sees it: the shell's page calls
// the real engine's get_app_info 1,000 times, one after another (each call
// waits for the answer of the one before), and then as many at once, and
// prints the time per call of both.
//
// The shell runs from a temporary folder beside a bootstrap bundle whose
// page makes the calls on its load event and reports the times through the
// engine's record_ui_log, which the driver reads back from the application
// log. Needs $DISPLAY.
//
// Usage: page_call_driver [calls]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "core/json_value.h"
#include "platform/process.h"
#include "testing/file_contents.h"
#include "testing/temp_folder.h"

namespace {

using namespace clipmora;
namespace fs = std::filesystem;

constexpr std::chrono::seconds kLimit{300};

std::string page(int calls) {
  return R"(<!doctype html><html lang="vi"><head><meta charset="utf-8"><title>Clipmora</title></head>
<body><p>Đo lệnh</p><script>
"use strict";
const call = () => window.clipmora.invoke("engine_call",
    {method: "get_app_info", params: null, events: new window.clipmora.Channel(() => {})});
addEventListener("load", async () => {
  const calls = )" + std::to_string(calls) + R"(;
  await call();  // the engine starts on the first call
  let started = performance.now();
  for (let i = 0; i < calls; ++i) await call();
  const oneByOne = (performance.now() - started) / calls;
  started = performance.now();
  await Promise.all(Array.from({length: calls}, call));
  const atOnce = (performance.now() - started) / calls;
  await window.clipmora.invoke("engine_call", {method: "record_ui_log",
      params: {level: "info", area: "đo", message: JSON.stringify({oneByOne, atOnce})},
      events: new window.clipmora.Channel(() => {})});
});
</script></body></html>)";
}

void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The page's report in the application log, once it is there.
std::optional<JsonValue> page_report(const fs::path& log) {
  std::istringstream lines(testing::file_text(log));
  for (std::string line; std::getline(lines, line);) {
    auto entry = JsonValue::parse(line, nullptr, false);
    if (entry.is_object() && entry.value("area", "") == "đo") {
      return JsonValue::parse(entry.value("message", ""), nullptr, false);
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "page_call_driver needs an X display ($DISPLAY)\n");
    return 2;
  }
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  testing::TempFolder root;
  fs::create_directories(root / "bin");
  fs::copy_file(CLIPMORA_SHELL_PATH, root / "bin" / "clipmora");
  const fs::path bundle = root / "bin" / "bundle-bootstrap";
  write(bundle / "ui" / "index.html", page(calls));
  write(bundle / "bundle.json", R"({"version": "1.0.0"})");
  fs::create_directories(bundle / "engine" / "scripts");
  fs::create_directories(bundle / "engine" / "sfx");
  fs::copy_file(CLIPMORA_BOOTSTRAP_ENGINE_PATH, bundle / "engine" / "clipmora-engine");

  ProcessCommand command;
  command.program = "/usr/bin/env";
  command.arguments = {"XDG_DATA_HOME=" + (root / "home").string(), "NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory",
                       "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent", (root / "bin" / "clipmora").string()};
  auto shell = start_process(command);
  if (!shell) {
    std::fprintf(stderr, "cannot start the shell: %s\n", shell.error().c_str());
    return 1;
  }
  const fs::path log = root / "home" / "com.tevanor.clipmora" / "logs" / "app.log.jsonl";
  const auto until = std::chrono::steady_clock::now() + kLimit;
  std::optional<JsonValue> report;
  while (!(report = page_report(log)) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  shell->kill();
  (void)shell->wait({});
  if (!report || !report->is_object()) {
    std::fprintf(stderr, "the page reported nothing within %lld s\n", static_cast<long long>(kLimit.count()));
    return 1;
  }
  std::printf("get_app_info from the page through the shell to the engine, %d calls:\n", calls);
  std::printf("  one after another  %.3f ms per call\n", (*report)["oneByOne"].get<double>());
  std::printf("  all at once        %.3f ms per call\n", (*report)["atOnce"].get<double>());
  return 0;
}
