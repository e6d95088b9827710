// The shell program as a person runs it, under a real X server. Each test
// installs the built shell in a temporary folder beside a bootstrap bundle of
// its own and runs it with its data there. The bundle's page follows the
// test's orders (order-<n>.json, written into the active slot's ui folder,
// each naming a command and its arguments) and reports what it saw through
// the engine's record_ui_log, which the test reads back from the
// application log. Skipped without $DISPLAY (tools/dev.sh test starts an
// Xvfb server). On a failure the window's screenshot is kept under
// CLIPMORA_WINDOW_SCREENSHOTS.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/json_value.h"
#include "platform/child_output.h"
#include "platform/process.h"
#include "support/update_server_fixture.h"
#include "support/window/file_opens.h"
#include "support/window/program_run.h"
#include "support/window/x_windows.h"
#include "testing/digests.h"
#include "testing/file_contents.h"
#include "testing/process_state.h"
#include "testing/temp_folder.h"
#include "testing/test_paths.h"
#include "testing/waiting.h"
#include "testing/zip_writer.h"

namespace clipmora::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The page's background, which tells the test that the page is shown.
constexpr std::uint32_t kPageColour = 0x14a05a;

// A bootstrap bundle's file as large as a speech model, whose copy takes a
// while.
constexpr int kLargeBootstrapFileMegabytes = 400;

// Every entry below `folder` by its relative path, links not followed:
// "folder", "link <target>" or "file of <size> bytes" (a copy cut short, or
// two copies into one file, shows in the size).
std::map<std::string, std::string> tree_shape(const fs::path& folder) {
  std::map<std::string, std::string> shape;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    if (entry.is_symlink()) {
      shape[name] = "link " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      shape[name] = "folder";
    } else {
      shape[name] = "file of " + std::to_string(entry.file_size()) + " bytes";
    }
  }
  return shape;
}

constexpr std::string_view kOrderedPage = R"HTML(<!doctype html>
<html lang="vi">
<head><meta charset="utf-8"><title>Trang thử</title>
<style>html, body { margin: 0; height: 100%; background: rgb(20, 160, 90); }</style></head>
<body><p>Trang thử của vỏ</p>
<script>
"use strict";
const report = (value) => window.clipmora.invoke("engine_call", {
  method: "record_ui_log",
  params: {level: "info", area: "kiểm thử", message: JSON.stringify(value)},
  events: new window.clipmora.Channel(() => {}),
});
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// An order with image paths shows those files through the asset scheme in
// rows along the page's bottom, in place of any images shown before (each
// thumbnailWidth pixels wide when the order says so). Answers how many have
// loaded and failed so far, and when the last of them ended.
function show(order) {
  document.querySelectorAll(".shown").forEach((shown) => shown.remove());
  const shown = document.createElement("div");
  shown.className = "shown";
  shown.style = "position: fixed; left: 0; bottom: 0; width: 100%; line-height: 0";
  const started = performance.now();
  const ended = {load: 0, error: 0, lastMs: 0, count: order.imagePaths.length};
  const images = order.imagePaths.map((path) => {
    const image = new Image();
    if (order.thumbnailWidth) image.width = order.thumbnailWidth;
    for (const outcome of ["load", "error"]) {
      image.addEventListener(outcome, () => {
        ended[outcome] += 1;
        ended.lastMs = performance.now() - started;
      });
    }
    // Each order's addresses are its own, so none is taken from the cache.
    image.src = "asset://localhost/" + encodeURIComponent(path) + "?order=" + order.tag;
    return image;
  });
  shown.append(...images);
  document.body.append(shown);
  ended.first = images[0];
  return ended;
}
// Shows the order's images while it calls its command every 100 ms: for
// forMs, on until every image has loaded or failed when the order says
// untilEnded, and on until the order's number of calls have been answered;
// loads still running then are stopped. What it reports: how many images
// loaded, failed and were still loading, the first one's size, the number
// of calls, the most images that ended while one call waited for its answer,
// the slowest call's time and when the last image ended.
async function showWhileCalling(order) {
  const started = performance.now();
  const ended = show(order);
  const loading = () => ended.count - ended.load - ended.error;
  let calls = 0;
  let slowestMs = 0;
  let mostEndedDuringACall = 0;
  while (performance.now() - started < order.forMs || (order.untilEnded && loading() > 0) ||
         calls < (order.calls ?? 0)) {
    const sent = performance.now();
    const endedBefore = ended.load + ended.error;
    await window.clipmora.invoke(order.command, order.args);
    slowestMs = Math.max(slowestMs, performance.now() - sent);
    mostEndedDuringACall = Math.max(mostEndedDuringACall, ended.load + ended.error - endedBefore);
    calls += 1;
    await pause(100);
  }
  const stillLoading = loading();
  if (stillLoading > 0) window.stop();
  return {loaded: ended.load, failed: ended.error, loading: stillLoading, width: ended.first.naturalWidth,
          height: ended.first.naturalHeight, calls, mostEndedDuringACall, slowestMs: Math.round(slowestMs),
          endedMs: Math.round(ended.lastMs)};
}
// What reached the page for one order, in order: its events (a stage and a
// percent each) and then its answer.
async function follow(n) {
  let order;
  try {
    order = await (await fetch(`order-${n}.json`, {cache: "no-store"})).json();
  } catch (error) {
    setTimeout(() => follow(n), 100);
    return;
  }
  // An order to reload the page does so that long after it has shown its
  // images; the reloaded page goes on with the next order.
  if (order.reloadAfterMs) {
    show(order);
    await pause(order.reloadAfterMs);
    sessionStorage.setItem("nextOrder", String(n + 1));
    location.reload();
    return;
  }
  if (order.imagePaths) {
    await report({tag: order.tag, seen: [await showWhileCalling(order)]});
    follow(n + 1);
    return;
  }
  const seen = [];
  const events = new window.clipmora.Channel((event) => seen.push({event: [event.stage, event.percent]}));
  // The channel goes in the argument the order names.
  const args = order.channel ? Object.assign({[order.channel]: events}, order.args) : order.args;
  // An order given a number of times is sent that many times at once and
  // neither awaited nor reported.
  if (order.times) {
    for (let i = 0; i < order.times; i++) window.clipmora.invoke(order.command, args).catch(() => {});
    follow(n + 1);
    return;
  }
  try {
    seen.push({ok: await window.clipmora.invoke(order.command, args)});
  } catch (error) {
    seen.push({error: String(error)});
  }
  await report({tag: order.tag, seen});
  follow(n + 1);
}
follow(Number(sessionStorage.getItem("nextOrder") ?? 1));
</script>
</body>
</html>
)HTML";

// Makes a test file with FFmpeg (from PATH): true when it ended well
// within the patience.
bool made_with_ffmpeg(const std::vector<std::string>& arguments) {
  ProcessCommand ffmpeg;
  ffmpeg.program = "ffmpeg";
  ffmpeg.arguments = {"-nostdin", "-loglevel", "error"};
  ffmpeg.arguments.insert(ffmpeg.arguments.end(), arguments.begin(), arguments.end());
  auto made = start_process(ffmpeg);
  if (!made) return false;
  auto ended = wait_for_child_end(*made, std::chrono::steady_clock::now() + kPatience, {});
  return ended && ended->end == ChildOutputEnd::finished && ended->exit.succeeded();
}

class ShellWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "DISPLAY is not set: window tests need an X server";
    ASSERT_TRUE(x_.connected()) << "cannot open the X display " << std::getenv("DISPLAY");
    fs::create_directories(root_ / "bin");
    std::error_code linked;
    fs::create_hard_link(CLIPMORA_SHELL_PATH, shell(), linked);
    if (linked) fs::copy_file(CLIPMORA_SHELL_PATH, shell());
    write(bootstrap() / "ui" / "index.html", kOrderedPage);
    write(bootstrap() / "bundle.json", R"({"version": "1.0.0"})");
    fs::create_directories(bootstrap() / "engine" / "scripts");
    fs::create_directories(bootstrap() / "engine" / "sfx");
    fs::create_symlink(CLIPMORA_ENGINE_PATH, bootstrap() / "engine" / "clipmora-engine");
  }

  void TearDown() override {
    std::vector<ProgramRun*> runs;
    if (run_) runs.push_back(run_.get());
    for (const auto& run : side_by_side_) runs.push_back(run.get());
    if (runs.empty() || !HasFailure()) return;
    const fs::path folder = CLIPMORA_WINDOW_SCREENSHOTS;
    fs::create_directories(folder);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    for (std::size_t i = 0; i < runs.size(); ++i) {
      for (const auto& window : x_.windows_of_process(runs[i]->pid())) {
        const auto file = folder / (std::string(test->name()) + (i == 0 ? "" : "-" + std::to_string(i)) + ".png");
        if (x_.save_screenshot(window.id, file)) std::cerr << "screenshot kept: " << file.string() << "\n";
      }
      std::cerr << "shell errors:\n" << runs[i]->error_text() << "\n";
    }
    std::cerr << "application log:\n" << file_text(data() / "logs" / "app.log.jsonl") << "\n";
  }

  fs::path shell() const { return root_ / "bin" / "clipmora"; }
  fs::path bootstrap() const { return root_ / "bin" / "bundle-bootstrap"; }
  fs::path data() const { return root_ / "home" / "com.tevanor.clipmora"; }

  static void write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  // Starts the shell; `asan_options` are those of the sanitizer it was built
  // with; `open_files` lowers the soft limit of the descriptors it and the
  // processes it starts may hold.
  ProgramRun& start(std::string_view asan_options = "detect_leaks=0", std::optional<int> open_files = {}) {
    run_ = std::make_unique<ProgramRun>(shell_command(asan_options, open_files));
    EXPECT_TRUE(run_->started()) << run_->start_error();
    return *run_;
  }

  ProcessCommand shell_command(std::string_view asan_options = "detect_leaks=0",
                               std::optional<int> open_files = {}) const {
    ProcessCommand command;
    command.program = "/usr/bin/env";
    if (open_files) {
      command.program = "/usr/bin/prlimit";
      command.arguments = {"--nofile=" + std::to_string(*open_files) + ":", "/usr/bin/env"};
    }
    // No session bus, accessibility bus or settings daemon of the desktop:
    // the test's X server has none, and GLib would start its own that
    // outlive the test. The shell ends without tearing down, so the leak
    // checker would only see what GTK keeps for the life of a process.
    command.arguments.insert(command.arguments.end(),
                             {"XDG_DATA_HOME=" + (root_ / "home").string(), "NO_AT_BRIDGE=1",
                              "GSETTINGS_BACKEND=memory", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent",
                              "ASAN_OPTIONS=" + std::string(asan_options), shell().string()});
    return command;
  }

  // The shell's window, once it is mapped.
  std::optional<XWindowFacts> main_window() { return main_window_of(*run_); }
  std::optional<XWindowFacts> main_window_of(ProgramRun& run) {
    std::optional<XWindowFacts> found;
    eventually(
        [&] {
          for (const auto& window : x_.windows_of_process(run.pid())) {
            if (window.title == "Clipmora") found = window;
          }
          return found.has_value();
        });
    return found;
  }

  // True once the window shows the bundle's page.
  bool page_shown(const XWindowFacts& window) {
    return eventually([&] { return x_.pixel_at(window.id, window.width / 2, window.height - 20) == kPageColour; });
  }

  // Writes the page's order `n` into the slot's ui folder; answers the tag
  // its report will carry.
  int order(int n, JsonValue what, std::string_view slot = "a") {
    what["tag"] = ++orders_given_;
    write(data() / "bundles" / "slots" / slot / "ui" / ("order-" + std::to_string(n) + ".json"), what.dump());
    return orders_given_;
  }
  static JsonValue engine_call(const std::string& method, JsonValue params) {
    return {{"command", "engine_call"},
            {"args", {{"method", method}, {"params", std::move(params)}}},
            {"channel", "events"}};
  }

  // What the page reported for the order with this tag.
  JsonValue report(int tag, std::chrono::milliseconds deadline = kPatience) {
    const std::vector<JsonValue> found = reports(tag, 1, deadline);
    if (found.empty()) ADD_FAILURE() << "the page reported nothing for order " << tag;
    return found.empty() ? JsonValue() : found.front();
  }

  // What the pages reported for the order with this tag, once `pages` of
  // them have (fewer when the deadline passes first).
  std::vector<JsonValue> reports(int tag, std::size_t pages, std::chrono::milliseconds deadline = kPatience) {
    std::vector<JsonValue> found;
    eventually(
        [&] {
          found.clear();
          std::istringstream lines(file_text(data() / "logs" / "app.log.jsonl"));
          for (std::string line; std::getline(lines, line);) {
            auto entry = JsonValue::parse(line, nullptr, false);
            if (!entry.is_object() || entry.value("area", "") != "kiểm thử") continue;
            auto reported = JsonValue::parse(entry.value("message", ""), nullptr, false);
            if (reported.is_object() && reported.value("tag", 0) == tag) found.push_back(reported["seen"]);
          }
          return found.size() >= pages;
        },
        deadline);
    return found;
  }

  // The engine processes started from this test's slots.
  std::vector<int> engines() const {
    std::vector<int> pids;
    const std::string slots = (data() / "bundles" / "slots").string();
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string command_line = file_text(entry.path() / "cmdline");
      const std::string program = command_line.substr(0, command_line.find('\0'));
      if (program.starts_with(slots) && program.ends_with("/engine/clipmora-engine")) pids.push_back(std::stoi(name));
    }
    return pids;
  }

  // The slot state on disk.
  JsonValue saved_state() const { return JsonValue::parse(file_text(data() / "bundles" / "state.json"), nullptr, false); }

  XConnection x_;
  TempFolder root_;
  std::unique_ptr<ProgramRun> run_;
  std::vector<std::unique_ptr<ProgramRun>> side_by_side_;  // shells run at the same time
  int orders_given_ = 0;
};

TEST_F(ShellWindowTest, AFirstStartSeedsSlotAShowsItsPageStartsTheEngineOnDemandAndClosingEndsBoth) {
  auto& run = start();
  auto window = main_window();
  ASSERT_TRUE(window.has_value()) << "no window titled Clipmora";
  EXPECT_EQ(window->width, 1440);
  EXPECT_EQ(window->height, 900);
  EXPECT_EQ(window->min_width, 1080);
  EXPECT_EQ(window->min_height, 700);
  ASSERT_TRUE(page_shown(*window)) << "the bundle's page never showed";

  EXPECT_EQ(file_text(data() / "bundles" / "state.json"),
            "{\n  \"activeSlot\": \"a\",\n  \"lastKnownGoodSlot\": \"a\",\n  \"runtimeVersion\": \"1.0.0\",\n"
            "  \"lastKnownGoodVersion\": \"1.0.0\",\n  \"pendingHealthCheck\": false,\n  \"bootAttempted\": false\n}");
  EXPECT_EQ(file_text(data() / "bundles" / "slots" / "a" / "ui" / "index.html"), kOrderedPage);
  EXPECT_TRUE(engines().empty()) << "the engine started before the page asked for it";

  const int status = order(1, {{"command", "get_runtime_status"}, {"args", nullptr}});
  const int app_info = order(2, engine_call("get_app_info", nullptr));
  EXPECT_EQ(report(status), JsonValue::parse(R"([{"ok":{"shellVersion":"0.2.0","runtimeVersion":"1.0.0",)"
                                        R"("activeSlot":"a","pendingHealthCheck":false,"developmentMode":false}}])"));
  const JsonValue info = report(app_info);
  ASSERT_EQ(info.size(), 1u) << info;
  EXPECT_EQ(info[0]["ok"]["version"], "0.2.21");
  EXPECT_EQ(info[0]["ok"]["activeRenderJobs"], 0);
  EXPECT_EQ(engines().size(), 1u);

  x_.ask_to_close(window->id);
  auto exit = run.wait_for_exit();
  ASSERT_TRUE(exit.has_value()) << "the shell did not end after its window closed";
  EXPECT_TRUE(exit->succeeded()) << "exit code " << exit->exit_code << ", signal " << exit->signal;
  EXPECT_TRUE(eventually([&] { return engines().empty(); })) << "the engine outlived the shell";
}

// A double click on the first run: two shells start together on an empty
// data folder. One seeds slot a while the other waits for its turn and then
// finds the slot seeded; both windows show the page, which calls through
// each shell. A large file in the bootstrap bundle keeps the seeding copy
// under way while the second shell starts.
TEST_F(ShellWindowTest, TwoShellsStartedTogetherOnAFirstRunBothShowThePageOfTheOneSeededSlot) {
  {
    std::ofstream model(bootstrap() / "engine" / "scripts" / "model.bin", std::ios::binary);
    const std::string megabyte(1024 * 1024, 'm');
    for (int i = 0; i < kLargeBootstrapFileMegabytes; ++i) model << megabyte;
  }
  const auto bootstrap_shape = tree_shape(bootstrap());
  const std::string seeded_state =
      "{\n  \"activeSlot\": \"a\",\n  \"lastKnownGoodSlot\": \"a\",\n  \"runtimeVersion\": \"1.0.0\",\n"
      "  \"lastKnownGoodVersion\": \"1.0.0\",\n  \"pendingHealthCheck\": false,\n  \"bootAttempted\": false\n}";
  const JsonValue status = JsonValue::parse(R"([{"ok":{"shellVersion":"0.2.0","runtimeVersion":"1.0.0",)"
                                            R"("activeSlot":"a","pendingHealthCheck":false,"developmentMode":false}}])");

  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove_all(data());
    side_by_side_.clear();
    for (int i = 0; i < 2; ++i) side_by_side_.push_back(std::make_unique<ProgramRun>(shell_command()));
    const auto& shells = side_by_side_;
    for (const auto& shell : shells) ASSERT_TRUE(shell->started()) << shell->start_error();

    // The page's order goes into the slot once a start has saved its state.
    ASSERT_TRUE(eventually([&] { return fs::exists(data() / "bundles" / "state.json"); }))
        << shells[0]->error_text() << shells[1]->error_text();
    const std::vector<JsonValue> seen = reports(order(1, {{"command", "get_runtime_status"}, {"args", nullptr}}), 2);
    EXPECT_EQ(seen, std::vector<JsonValue>(2, status))
        << "shell errors: " << shells[0]->error_text() << shells[1]->error_text();
    for (const auto& shell : shells) {
      auto window = main_window_of(*shell);
      ASSERT_TRUE(window.has_value()) << "a shell has no window: " << shell->error_text();
      EXPECT_TRUE(page_shown(*window)) << "a window never showed the page: " << shell->error_text();
    }
    auto seeded = tree_shape(data() / "bundles" / "slots" / "a");
    seeded.erase("ui/order-1.json");
    EXPECT_EQ(seeded, bootstrap_shape);
    EXPECT_EQ(file_text(data() / "bundles" / "state.json"), seeded_state);

    for (const auto& shell : shells) {
      if (auto window = main_window_of(*shell)) x_.ask_to_close(window->id);
      auto exit = shell->wait_for_exit();
      ASSERT_TRUE(exit.has_value()) << "a shell did not end after its window closed";
      EXPECT_TRUE(exit->succeeded()) << "exit code " << exit->exit_code << ": " << shell->error_text();
    }
    if (HasFailure()) break;
  }
}

TEST_F(ShellWindowTest, TheProgressOfARealRenderReachesThePageInOrderBeforeItsAnswer) {
  const fs::path clip = root_ / "nguồn" / "cảnh.mp4";
  fs::create_directories(clip.parent_path());
  ASSERT_TRUE(made_with_ffmpeg({"-f", "lavfi", "-i", "color=c=blue:s=320x240:r=25", "-t", "3", "-c:v", "libx264",
                                "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip.string()}))
      << "ffmpeg could not make the test clip";

  auto& run = start();
  auto window = main_window();
  ASSERT_TRUE(window.has_value()) << "no window titled Clipmora";
  ASSERT_TRUE(page_shown(*window));
  const fs::path output = root_ / "xuất" / "video.mp4";
  fs::create_directories(output.parent_path());
  const JsonValue plan = {
      {"schemaVersion", 1},
      {"sources",
       {{{"id", "s"}, {"path", clip.string()}, {"name", "cảnh.mp4"}, {"durationMs", 3000}, {"hasAudio", false},
         {"width", 320}, {"height", 240}}}},
      {"segments", {{{"sourceId", "s"}, {"startMs", 0}, {"endMs", 2500}, {"reason", "cảnh sản phẩm"}}}},
  };
  const JsonValue request = {{"jobId", "render-1"}, {"outputPath", output.string()}, {"width", 240},
                             {"height", 426}, {"fps", 24}, {"plan", plan}};
  // A whole render: several runs of FFmpeg.
  const JsonValue seen = report(order(1, engine_call("render_video_command", {{"request", request}})), 2 * kPatience);
  ASSERT_GE(seen.size(), 3u) << seen;
  ASSERT_TRUE(seen.back().contains("ok")) << seen;
  EXPECT_EQ(seen.back()["ok"]["durationMs"], 2500);
  // Every event before the answer, the stages in the render's order, the
  // rendering percent never going back.
  std::vector<std::string> stages;
  int rendered = 0;
  for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
    ASSERT_TRUE(seen[i].contains("event")) << "an answer came before an event: " << seen;
    const std::string stage = seen[i]["event"][0];
    if (stages.empty() || stages.back() != stage) stages.push_back(stage);
    if (stage != "rendering") continue;
    const int percent = seen[i]["event"][1];
    EXPECT_GE(percent, rendered) << seen;
    rendered = percent;
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"preparing", "rendering", "verifying", "completed"})) << seen;
  EXPECT_TRUE(fs::exists(output));
  (void)run;
}

TEST_F(ShellWindowTest, AShellKilledOutrightLeavesNoEngineBehind) {
  auto& run = start();
  auto window = main_window();
  ASSERT_TRUE(window.has_value()) << "no window titled Clipmora";
  ASSERT_TRUE(page_shown(*window));
  report(order(1, engine_call("get_app_info", nullptr)));
  ASSERT_EQ(engines().size(), 1u);

  ::kill(run.pid(), SIGKILL);
  ASSERT_TRUE(run.wait_for_exit().has_value());
  EXPECT_TRUE(eventually([&] { return engines().empty(); })) << "the engine outlived the killed shell";
}

// The engine is stopped (SIGSTOP) and the page sends 1,000 engine calls of
// 2 KB at once: more than the engine's input holds, so one call's line waits
// for room in it and the others wait behind that one, holding no thread of
// the shell.
TEST_F(ShellWindowTest, ClosingEndsTheShellAndTheEngineWhileCallsWaitForRoomInTheInputOfAStoppedEngine) {
  auto& run = start();
  auto window = main_window();
  ASSERT_TRUE(window.has_value()) << "no window titled Clipmora";
  ASSERT_TRUE(page_shown(*window));
  report(order(1, engine_call("get_app_info", nullptr)));
  const auto engine = engines();
  ASSERT_EQ(engine.size(), 1u);
  ASSERT_EQ(::kill(engine[0], SIGSTOP), 0);

  JsonValue calls = engine_call("get_app_info", std::string(2048, 'p'));
  calls["times"] = 1000;
  order(2, calls);
  ASSERT_TRUE(eventually([&] { return a_thread_waits_in_write(run.pid()); }))
      << "no call's line waited for room in the engine's input";
  // The shell takes the page's calls in the order they were sent: once it
  // has confirmed the slot's health, which saves state.json anew, it has
  // taken every engine call.
  const auto state_file = [&] {
    struct stat info {};
    return ::stat((data() / "bundles" / "state.json").c_str(), &info) == 0 ? info.st_ino : 0;
  };
  const auto state_before = state_file();
  order(3, {{"command", "mark_runtime_healthy"}, {"args", nullptr}});
  ASSERT_TRUE(eventually([&] { return state_file() != state_before; }))
      << "the call after the engine calls never reached the shell";
  EXPECT_LT(thread_count(run.pid()), 100u) << "threads of the shell while 1,000 engine calls wait";

  x_.ask_to_close(window->id);
  auto exit = run.wait_for_exit();
  ASSERT_TRUE(exit.has_value()) << "the shell did not end after its window closed";
  EXPECT_TRUE(exit->succeeded()) << "exit code " << exit->exit_code << ", signal " << exit->signal;
  EXPECT_TRUE(eventually([&] { return engines().empty(); })) << "the engine outlived the shell";
}

// A file of 1 GiB in the analysis cache, where the speech models live, is
// shown as an image while the page asks the shell for its status every
// 100 ms: ten calls are answered one after another while the file is still
// on its way, so none waited behind its bytes, and the shell's memory grows
// by far less than the file. A picture of several MB served the same way
// arrives whole: its last rows, sent last, show at the window's bottom.
TEST_F(ShellWindowTest, AHugeFileShownThroughTheAssetSchemeNeitherHoldsUpTheWindowNorFillsTheShellsMemory) {
  constexpr std::uintmax_t kHugeBytes = std::uintmax_t{1} << 30;
  constexpr std::size_t kMemoryBoundMib = 300;
  constexpr int kCalls = 10;
  constexpr std::uint32_t kPictureColour = 0x2850c8;
  const fs::path huge = data() / "analysis-cache" / "models" / "ggml-large-v3.png";
  write(huge, "");
  fs::resize_file(huge, kHugeBytes);  // sparse: the disk holds nothing of it
  // A picture stored without compression, so that its bytes come in many pieces.
  const fs::path picture = data() / "analysis-cache" / "nguồn" / "khung hình.png";
  fs::create_directories(picture.parent_path());
  ASSERT_TRUE(made_with_ffmpeg({"-f", "lavfi", "-i", "color=c=0x2850c8:s=2000x1500,format=rgb24", "-frames:v", "1",
                                "-compression_level", "0", picture.string()}))
      << "ffmpeg could not make the test picture";
  ASSERT_GT(fs::file_size(picture), 2000u * 1500u * 3u) << "the picture was compressed";

  // The address sanitizer keeps up to 256 MB of freed memory aside to catch
  // late uses of it, which the shell's memory would count: a little is enough.
  auto& run = start("detect_leaks=0:quarantine_size_mb=16");
  auto window = main_window();
  ASSERT_TRUE(window.has_value()) << "no window titled Clipmora";
  ASSERT_TRUE(page_shown(*window));
  const JsonValue status = {{"command", "get_runtime_status"}, {"args", nullptr}};
  report(order(1, status));  // the engine that carries the reports runs from here on
  auto shown_while_calling = [&](const fs::path& file, int calls, bool until_ended) {
    JsonValue what = status;
    what["imagePaths"] = {file.string()};
    what["forMs"] = 0;
    what["calls"] = calls;
    what["untilEnded"] = until_ended;
    return what;
  };

  ASSERT_TRUE(reset_peak_memory(run.pid()));
  const std::size_t before = peak_resident_mib_of(run.pid());
  const int huge_order = order(2, shown_while_calling(huge, kCalls, false));
  EXPECT_TRUE(eventually([&] { return process_has_open(run.pid(), fs::canonical(huge)); }, 60s))
      << "the shell never opened the file";
  const JsonValue huge_seen = report(huge_order, 300s);
  const std::size_t peak = peak_resident_mib_of(run.pid());
  std::cout << "1 GiB: " << huge_seen << ", shell's memory from " << before << " MiB to a peak of " << peak
            << " MiB\n";
  ASSERT_EQ(huge_seen.size(), 1u) << huge_seen;
  EXPECT_EQ(huge_seen[0]["calls"], kCalls) << huge_seen;
  EXPECT_EQ(huge_seen[0]["loading"], 1)
      << "the file had ended before " << kCalls << " status calls were answered: they waited behind its bytes; "
      << huge_seen;
  EXPECT_LT(peak, before + kMemoryBoundMib)
      << "the shell's memory rose from " << before << " MiB to a peak of " << peak << " MiB while it served a 1 GiB file";
  // The page stopped the load: the shell lets go of the file.
  EXPECT_TRUE(eventually([&] { return !process_has_open(run.pid(), fs::canonical(huge)); }, 60s))
      << "the shell still holds the file whose load was stopped";

  const JsonValue picture_seen = report(order(3, shown_while_calling(picture, 0, true)), 120s);
  ASSERT_EQ(picture_seen.size(), 1u) << picture_seen;
  EXPECT_EQ(picture_seen[0]["loaded"], 1) << picture_seen;
  EXPECT_EQ(picture_seen[0]["width"], 2000);
  EXPECT_EQ(picture_seen[0]["height"], 1500);
  EXPECT_TRUE(eventually([&] { return x_.pixel_at(window->id, 10, window->height - 5) == kPictureColour; }, 30s))
      << "the picture's last rows do not show";
  if (std::getenv("CLIPMORA_KEEP_SCREENSHOTS") != nullptr) {
    x_.save_screenshot(window->id, fs::path(CLIPMORA_WINDOW_SCREENSHOTS) / "asset-picture.png");
  }
}

// Frames of a video as the analysis cache keeps them: `count` images of
// about 190 KB under names of their own (links to one picture: the shell
// opens and sends each name as a file of its own). Answers their paths.
// They are 640 by 360 pixels, few for their size: the page's process
// decodes and keeps every frame it shows, which costs a busy machine far
// more than the shell's part.
std::vector<std::string> frame_images(const fs::path& folder, int count) {
  fs::create_directories(folder);
  const fs::path picture = folder / "khung.jpg";
  EXPECT_TRUE(made_with_ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360,noise=alls=50:allf=t", "-frames:v", "1",
                                "-q:v", "2", picture.string()}))
      << "ffmpeg could not make the test frame";
  std::error_code unreadable;
  const auto size = fs::file_size(picture, unreadable);
  EXPECT_TRUE(size > 120'000 && size < 300'000) << "a frame of " << size << " bytes";
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    const fs::path frame = folder / ("khung-" + std::to_string(i) + ".jpg");
    fs::create_hard_link(picture, frame);
    paths.push_back(frame.string());
  }
  return paths;
}

// A page showing 1,500 frames at once, under the usual limit of 1,024 open
// files, while it asks the shell for its status every 100 ms: every frame
// loads, none fails, every call is answered, and none waits while more than
// a few frames arrive ahead of its answer. The shell holds few of the frames
// open at any time and few of them in its memory: it reads them a few at a
// time, as the page takes them in.
TEST_F(ShellWindowTest, FifteenHundredImagesShownAtOnceUnderTheUsualOpenFileLimitAllLoadWhileCallsAnswerPromptly) {
  constexpr int kImages = 1500;
  constexpr int kOpenFileLimit = 1024;
  constexpr auto kLoadTime = 420s;
  // Most of the limit stays for what WebKit itself opens.
  constexpr std::size_t kImageDescriptors = kOpenFileLimit / 8;
  // The frames that may end while a call waits for its answer: a few dozen
  // of the 1,500, the answer having only a few MB of them ahead of itself.
  constexpr int kMostEndedDuringACall = 60;
  // The frames together are 285 MB: the shell holds a few dozen MB of them.
  constexpr std::size_t kMemoryBoundMib = 150;
  const fs::path frames = data() / "analysis-cache" / "khung hình";
  const std::vector<std::string> paths = frame_images(frames, kImages);
  ASSERT_FALSE(HasFailure());

  // As little freed memory kept aside by the address sanitizer as will do.
  auto& run = start("detect_leaks=0:quarantine_size_mb=16", kOpenFileLimit);
  auto window = main_window();
  ASSERT_TRUE(window.has_value()) << "no window titled Clipmora";
  ASSERT_TRUE(page_shown(*window));
  const JsonValue status = {{"command", "get_runtime_status"}, {"args", nullptr}};
  report(order(1, status));  // the engine that carries the reports runs from here on

  JsonValue shown = status;
  shown["imagePaths"] = paths;
  shown["thumbnailWidth"] = 32;
  shown["forMs"] = 0;
  shown["untilEnded"] = true;
  ASSERT_TRUE(reset_peak_memory(run.pid()));
  const std::size_t before = peak_resident_mib_of(run.pid());
  const auto asked = std::chrono::steady_clock::now();
  const int tag = order(2, shown);
  std::size_t most_open = 0;
  std::vector<JsonValue> seen;
  eventually(
      [&] {
        most_open = std::max(most_open, files_open_below(run.pid(), fs::canonical(frames)));
        seen = reports(tag, 1, 0ms);
        return !seen.empty();
      },
      kLoadTime);
  const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - asked);
  const std::size_t peak = peak_resident_mib_of(run.pid());
  std::cout << "1,500 frames: " << (seen.empty() ? JsonValue() : seen[0]) << " in " << took.count() << " s, at most "
            << most_open << " of them open, shell's memory from " << before << " MiB to a peak of " << peak
            << " MiB\n";
  // The bounds hold also while frames are still on their way.
  EXPECT_LE(most_open, kImageDescriptors) << "frames the shell held open at once";
  EXPECT_LT(peak, before + kMemoryBoundMib) << "the shell's memory rose from " << before << " MiB to a peak of "
                                            << peak << " MiB while it served the frames";
  ASSERT_EQ(seen.size(), 1u) << "the frames did not end within " << kLoadTime.count() << " s; at most " << most_open
                             << " of them were open at once";
  const JsonValue& frames_seen = seen[0][0];
  EXPECT_EQ(frames_seen["loaded"], kImages) << frames_seen;
  EXPECT_EQ(frames_seen["failed"], 0) << frames_seen;
  EXPECT_EQ(frames_seen["width"], 640) << frames_seen;
  EXPECT_GE(frames_seen.value("calls", 0), 1) << frames_seen;
  EXPECT_LE(frames_seen.value("mostEndedDuringACall", kImages), kMostEndedDuringACall)
      << "a status call waited while that many frames arrived ahead of its answer: " << frames_seen;
  if (std::getenv("CLIPMORA_KEEP_SCREENSHOTS") != nullptr) {
    x_.save_screenshot(window->id, fs::path(CLIPMORA_WINDOW_SCREENSHOTS) / "asset-frames.png");
  }
}

// The page is reloaded while 1,500 frames load: the reloaded page's calls
// are answered, the shell lets go of every frame the loads had open or
// still waited for, and frames asked for afterwards load.
TEST_F(ShellWindowTest, AReloadWhileManyImagesLoadLeavesThePagesCallsAnsweredAndLetsGoOfTheFiles) {
  constexpr int kImages = 1500;
  constexpr int kImagesAfter = 100;
  const fs::path frames = data() / "analysis-cache" / "khung hình";
  const std::vector<std::string> paths = frame_images(frames, kImages);
  ASSERT_FALSE(HasFailure());

  auto& run = start("detect_leaks=0", 1024);
  auto window = main_window();
  ASSERT_TRUE(window.has_value()) << "no window titled Clipmora";
  ASSERT_TRUE(page_shown(*window));
  const JsonValue status = {{"command", "get_runtime_status"}, {"args", nullptr}};
  report(order(1, status));

  JsonValue reloading = status;
  reloading["imagePaths"] = paths;
  reloading["thumbnailWidth"] = 32;
  reloading["reloadAfterMs"] = 2000;
  order(2, reloading);
  EXPECT_EQ(report(order(3, status), 30s).size(), 1u) << "the reloaded page's call was not answered";
  EXPECT_TRUE(eventually([&] { return files_open_below(run.pid(), fs::canonical(frames)) == 0; }, 60s))
      << files_open_below(run.pid(), fs::canonical(frames)) << " frames still open after the reload";

  JsonValue after = status;
  after["imagePaths"] = std::vector<std::string>(paths.begin(), paths.begin() + kImagesAfter);
  after["thumbnailWidth"] = 32;
  after["forMs"] = 0;
  after["untilEnded"] = true;
  const JsonValue after_seen = report(order(4, after), 120s);
  ASSERT_EQ(after_seen.size(), 1u) << after_seen;
  EXPECT_EQ(after_seen[0]["loaded"], kImagesAfter) << after_seen;
}

// `count` names of one large file of zeros, which an image keeps loading
// until its last byte (sparse: the disk holds nothing of it). Answers their
// paths.
std::vector<std::string> large_files(const fs::path& folder, int count, std::uintmax_t bytes) {
  fs::create_directories(folder);
  const fs::path file = folder / "mô hình.png";
  std::ofstream(file).close();
  fs::resize_file(file, bytes);
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    const fs::path name = folder / ("mô hình " + std::to_string(i) + ".png");
    fs::create_hard_link(file, name);
    paths.push_back(name.string());
  }
  return paths;
}

// The page is reloaded while it loads 40 large files, of which the shell
// answers 16 at a time: the others, still waiting for their turn when their
// page went, are never opened, and the reloaded page's thumbnails, asked
// for next, go first: each of them is opened before any large file is
// opened after the reload. The shell lets go of every large file.
TEST_F(ShellWindowTest, AReloadWhileLargeFilesWaitForTheirTurnNeverOpensThemAndTheNewPagesImagesGoFirst) {
  constexpr int kLargeFiles = 40;
  constexpr std::size_t kAnswersAtOnce = 16;
  constexpr std::uintmax_t kLargeBytes = std::uintmax_t{256} << 20;
  constexpr int kThumbnails = 50;
  const fs::path large = data() / "analysis-cache" / "mô hình";
  const fs::path small = data() / "analysis-cache" / "ảnh nhỏ";
  const std::vector<std::string> large_paths = large_files(large, kLargeFiles, kLargeBytes);
  const std::vector<std::string> thumbnail_paths = frame_images(small, kThumbnails);
  ASSERT_FALSE(HasFailure());
  constexpr std::size_t kLarge = 0;
  FileOpens opens({large, small});
  ASSERT_TRUE(opens.watching()) << "cannot watch " << large << " and " << small;

  auto& run = start();
  auto window = main_window();
  ASSERT_TRUE(window.has_value()) << "no window titled Clipmora";
  ASSERT_TRUE(page_shown(*window));
  const JsonValue status = {{"command", "get_runtime_status"}, {"args", nullptr}};
  report(order(1, status));
  JsonValue thumbnails = status;
  thumbnails["imagePaths"] = thumbnail_paths;
  thumbnails["thumbnailWidth"] = 32;
  thumbnails["forMs"] = 0;
  thumbnails["untilEnded"] = true;
  const JsonValue fresh_seen = report(order(2, thumbnails));

  JsonValue reloading = status;
  reloading["imagePaths"] = large_paths;
  reloading["thumbnailWidth"] = 32;
  reloading["reloadAfterMs"] = 2000;
  order(3, reloading);
  const JsonValue after_seen = report(order(4, thumbnails));
  // The opens after the first thumbnail that follows a large file's open:
  // the reloaded page's thumbnails, and any large file opened after them.
  const auto& in_order = opens.in_order();
  const auto first_large = std::ranges::find(in_order, kLarge, &std::pair<std::size_t, std::string>::first);
  const auto reloaded = std::find_if(first_large, in_order.end(), [](const auto& open) { return open.first != kLarge; });
  std::set<std::string> large_opened;
  for (const auto& [folder, name] : in_order) {
    if (folder == kLarge) large_opened.insert(name);
  }
  const std::size_t opened = large_opened.size();
  std::set<std::string> new_thumbnails;
  std::vector<std::string> large_before_the_last_thumbnail;
  for (auto open = reloaded; open != in_order.end() && new_thumbnails.size() < kThumbnails; ++open) {
    if (open->first == kLarge) {
      large_before_the_last_thumbnail.push_back(open->second);
    } else {
      new_thumbnails.insert(open->second);
    }
  }
  std::cout << "thumbnails on a fresh page: " << fresh_seen << ", after the reload: " << after_seen << "; "
            << opened << " of the " << kLargeFiles << " large files opened\n";
  ASSERT_EQ(after_seen.size(), 1u) << "the reloaded page's thumbnails did not end: " << after_seen;
  EXPECT_EQ(after_seen[0]["loaded"], kThumbnails) << after_seen;
  EXPECT_EQ(after_seen[0]["failed"], 0) << after_seen;
  EXPECT_LE(opened, kAnswersAtOnce) << "the large files that waited for their turn were opened after their page "
                                       "had gone";
  EXPECT_EQ(new_thumbnails.size(), static_cast<std::size_t>(kThumbnails)) << "thumbnails opened after the reload";
  EXPECT_TRUE(large_before_the_last_thumbnail.empty())
      << ::testing::PrintToString(large_before_the_last_thumbnail)
      << " opened after the reload before the new page's thumbnails had all been opened";
  EXPECT_TRUE(eventually([&] { return files_open_below(run.pid(), fs::canonical(large)) == 0; }))
      << files_open_below(run.pid(), fs::canonical(large)) << " large files still open after the reload";
}

TEST_F(ShellWindowTest, ABootstrapBundleWithoutItsEngineEndsTheStartWithTheReason) {
  fs::remove(bootstrap() / "engine" / "clipmora-engine");
  auto& run = start();
  auto exit = run.wait_for_exit();
  ASSERT_TRUE(exit.has_value()) << "the shell did not end";
  EXPECT_EQ(exit->exit_code, 1);
  EXPECT_NE(run.error_text().find("Gói chạy không hợp lệ: thiếu " +
                                  (bootstrap() / "engine" / "clipmora-engine").string()),
            std::string::npos)
      << run.error_text();
  EXPECT_FALSE(fs::exists(data() / "bundles" / "state.json"));
}

// A runtime bundle of the ordered page as the update server delivers it;
// its engine program starts the built engine.
std::string ordered_bundle_archive(const std::string& version) {
  return zip_archive({
      {"bundle.json", R"({"version": ")" + version + R"("})", 0100644},
      {"ui/index.html", std::string(kOrderedPage), 0100644},
      {"engine/clipmora-engine", "#!/bin/sh\nexec '" CLIPMORA_ENGINE_PATH "' \"$@\"\n", 0100755},
      {"engine/scripts/", "", 040755},
      {"engine/sfx/", "", 040755},
  });
}

TEST_F(ShellWindowTest, AHotUpdateBootsOnTrialUntilThePageConfirmsItAndAnUnconfirmedOneRollsBack) {
  UpdateServerFixture updates;
  fs::create_directories(data());
  fs::copy_file(updates.data_folder() / "deployment.json", data() / "deployment.json");
  auto publish = [&](const std::string& version) {
    const std::string archive = ordered_bundle_archive(version);
    const std::string file = "bundles/clipmora-" + version + ".zip";
    updates.server().serve("/" + file, archive);
    updates.publish(manifest_json(release_json(version, file, archive.size(), sha256_of(archive)),
                                  release_json("0.2.0", "win/Setup.exe", 4, std::string(64, '0'))));
  };
  auto state_shows = [&](const std::string& slot, bool boot_attempted) {
    return eventually([&] {
      const JsonValue state = saved_state();
      return state.is_object() && state.value("activeSlot", "") == slot &&
             state.value("bootAttempted", !boot_attempted) == boot_attempted;
    });
  };
  const JsonValue status = {{"command", "get_runtime_status"}, {"args", nullptr}};
  auto install = [](const std::string& version) {
    return JsonValue{{"command", "install_update"}, {"args", {{"expectedVersion", version}}}, {"channel", "progress"}};
  };

  // Version 1.1.0 is offered, installed into slot b and the shell restarts into it.
  publish("1.1.0");
  start();
  auto window = main_window();
  ASSERT_TRUE(window.has_value()) << "no window titled Clipmora";
  ASSERT_TRUE(page_shown(*window));
  EXPECT_EQ(report(order(1, {{"command", "check_for_update"}, {"args", nullptr}})),
            JsonValue::parse(R"([{"ok":{"available":true,"kind":"hot","currentVersion":"1.0.0","shellVersion":"0.2.0",)"
                             R"("latestVersion":"1.1.0","releaseNotes":"","publishedAt":null,"sizeBytes":)" +
                             std::to_string(ordered_bundle_archive("1.1.0").size()) + "}}]"));
  order(2, install("1.1.0"));
  ASSERT_TRUE(state_shows("b", true)) << "the shell did not restart into slot b: " << saved_state();
  window = main_window();
  ASSERT_TRUE(window.has_value()) << "no window after the restart";
  ASSERT_TRUE(page_shown(*window)) << "the new slot's page never showed";
  EXPECT_EQ(report(order(1, status, "b")),
            JsonValue::parse(R"([{"ok":{"shellVersion":"0.2.0","runtimeVersion":"1.1.0","activeSlot":"b",)"
                             R"("pendingHealthCheck":true,"developmentMode":false}}])"));

  // The page confirms it: slot b is now the one to fall back to.
  EXPECT_EQ(report(order(2, {{"command", "mark_runtime_healthy"}, {"args", nullptr}}, "b")),
            JsonValue::parse(R"([{"ok":{"shellVersion":"0.2.0","runtimeVersion":"1.1.0","activeSlot":"b",)"
                             R"("pendingHealthCheck":false,"developmentMode":false}}])"));
  EXPECT_EQ(saved_state()["lastKnownGoodSlot"], "b");

  // Version 1.2.0 goes into slot a, boots on trial, and the window closes
  // before the page confirms it.
  publish("1.2.0");
  order(3, install("1.2.0"), "b");
  ASSERT_TRUE(state_shows("a", true)) << "the shell did not restart into slot a: " << saved_state();
  window = main_window();
  ASSERT_TRUE(window.has_value()) << "no window after the second restart";
  ASSERT_TRUE(page_shown(*window));
  EXPECT_EQ(report(order(1, status, "a"))[0]["ok"]["runtimeVersion"], "1.2.0");
  x_.ask_to_close(window->id);
  auto closed = run_->wait_for_exit();
  ASSERT_TRUE(closed.has_value() && closed->succeeded()) << "the shell did not end after its window closed";

  // The next start falls back to the confirmed slot b; its page's old orders go first.
  for (int n = 1; n <= 3; ++n) fs::remove(data() / "bundles" / "slots" / "b" / "ui" / ("order-" + std::to_string(n) + ".json"));
  start();
  window = main_window();
  ASSERT_TRUE(window.has_value()) << "no window titled Clipmora";
  ASSERT_TRUE(page_shown(*window));
  EXPECT_EQ(report(order(1, status, "b")),
            JsonValue::parse(R"([{"ok":{"shellVersion":"0.2.0","runtimeVersion":"1.1.0","activeSlot":"b",)"
                             R"("pendingHealthCheck":false,"developmentMode":false}}])"));
  EXPECT_EQ(file_text(data() / "bundles" / "state.json"),
            "{\n  \"activeSlot\": \"b\",\n  \"lastKnownGoodSlot\": \"b\",\n  \"runtimeVersion\": \"1.1.0\",\n"
            "  \"lastKnownGoodVersion\": \"1.1.0\",\n  \"pendingHealthCheck\": false,\n  \"bootAttempted\": false\n}");
}

}  // namespace
}  // namespace clipmora::testing
