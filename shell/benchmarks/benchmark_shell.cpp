/*
 * Installs the shell in a temporary folder beside a bootstrap bundle, launches it with `start`,
 * and reads back what its page measured. The constructor builds the install, and `start` must run
 * before anything waits for reports. `start` writes the driver's page into the bundle, then runs
 * the shell with its data home inside the same folder, so `data()` and the log that `reports`
 * reads both lie there. `wait_for_report_with` polls `reports` until a report holds the asked
 * member.
 */
#include "benchmark_shell.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "testing/file_contents.h"

namespace clipmora::benchmarks {

namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

BenchmarkShell::BenchmarkShell() {
  fs::create_directories(root_ / "bin");
  fs::copy_file(CLIPMORA_SHELL_PATH, root_ / "bin" / "clipmora");
  const fs::path bundle = root_ / "bin" / "bundle-bootstrap";
  write(bundle / "bundle.json", R"({"version": "1.0.0"})");
  fs::create_directories(bundle / "engine" / "scripts");
  fs::create_directories(bundle / "engine" / "sfx");
  fs::copy_file(CLIPMORA_BOOTSTRAP_ENGINE_PATH, bundle / "engine" / "clipmora-engine");
}

BenchmarkShell::~BenchmarkShell() {
  // When `start` never succeeded there is no child to stop.
  if (!shell_) return;
  shell_->kill();
  (void)shell_->wait({});
}

fs::path BenchmarkShell::data() const { return root_ / "home" / "com.tevanor.clipmora"; }

Status BenchmarkShell::start(std::string_view page) {
  // Written before the launch so the shell finds this page when it starts.
  write(root_ / "bin" / "bundle-bootstrap" / "ui" / "index.html", page);
  ProcessCommand command;
  command.program = "/usr/bin/env";
  command.arguments = {"XDG_DATA_HOME=" + (root_ / "home").string(), "NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory",
                       "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent", (root_ / "bin" / "clipmora").string()};
  auto started = start_process(command);
  if (!started) return started.failure();
  shell_.emplace(std::move(started).value());
  return {};
}

std::vector<JsonValue> BenchmarkShell::reports() const {
  std::vector<JsonValue> found;
  std::istringstream lines(testing::file_text(data() / "logs" / "app.log.jsonl"));
  for (std::string line; std::getline(lines, line);) {
    // Parsed without throwing: a line that is not an object, such as a half-written last line, is
    // skipped and read again on the next poll.
    auto entry = JsonValue::parse(line, nullptr, false);
    if (entry.is_object() && entry.value("area", "") == "đo") {
      found.push_back(JsonValue::parse(entry.value("message", ""), nullptr, false));
    }
  }
  return found;
}

std::optional<JsonValue> BenchmarkShell::wait_for_report_with(std::string_view member, std::chrono::seconds limit,
                                                              const std::function<void(const JsonValue&)>& seen) const {
  const auto until = std::chrono::steady_clock::now() + limit;
  // Counts the reports already passed to `seen`, since each poll rereads the whole log: polls
  // finding 2 and then 5 reports pass reports 0 and 1, then 2 to 4.
  std::size_t shown = 0;
  while (std::chrono::steady_clock::now() < until) {
    const std::vector<JsonValue> found = reports();
    for (; shown < found.size(); ++shown) {
      if (seen) seen(found[shown]);
      if (found[shown].is_object() && found[shown].contains(std::string(member))) return found[shown];
    }
    // Polls every 20 ms until `limit` runs out.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

}  // namespace clipmora::benchmarks
