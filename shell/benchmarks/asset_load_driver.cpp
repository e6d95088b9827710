// How fast the page of the real shell gets many images through the asset
// scheme, and how long its calls take meanwhile, against the same files
// served to the same page by a plain loopback HTTP server (cpp-httplib, the
// floor). Each load runs through both roads, in rounds that alternate which
// road goes first, every run in a shell of its own (so that its web process
// holds nothing of the runs before it):
//   frames      1,500 frames of 1920x1080 of about 800 KB shown at once,
//               160 px wide (the page scrolls): the time until the last has
//               loaded and the rate at which their bytes came
//   huge        a file of 1 GiB shown as an image for 5 s
//   thumbnails  50 thumbnails shown 2 s after 17 frames of about 5 MB: the
//               time until the last thumbnail has loaded
//   stop, abortedFetch, frameNavigated, frameRemoved, back, forward
//               50 thumbnails shown right after the page gave up 40 names of
//               the file of 1 GiB that it had asked for 2 s before, in that
//               way (window.stop(), an aborted fetch, a frame that showed
//               them navigated or removed, or sent back or forward in its
//               history): the time until the last thumbnail has loaded
// and during each the time of the page's engine_call get_app_info, made one
// after another 50 ms apart, and the most memory the page's web process
// held. Prints every run and the medians of the rounds: of all of them, of
// those where the road went first and of those where it went second; for
// the frames also in how many rounds every frame loaded and the medians of
// the asset road's time and memory over the HTTP road's in the same round.
// A run that does not end within 15 minutes, or whose web process ends,
// stops the driver.
//
// The page reports through benchmark_shell.h. Needs $DISPLAY and ffmpeg.
// The driver holds a few MB, the page's process 4 to 5 GB during the
// frames: it runs on a machine of 16 GB.
//
// Usage: asset_load_driver [rounds [load...]]   (3 rounds of every load by default)

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "benchmark_shell.h"
#include "platform/files.h"
#include "platform/process.h"
#include "testing/background_listener.h"
#include "testing/temp_folder.h"
#include "testing/waiting.h"

namespace {

using namespace clipmora;
namespace fs = std::filesystem;

constexpr int kFrames = 1500;
constexpr int kLargeFrames = 17;
constexpr int kThumbnails = 50;
constexpr int kBigFiles = 40;
constexpr std::uintmax_t kHugeBytes = std::uintmax_t{1} << 30;
// What the HTTP server reads and sends at a time.
constexpr std::size_t kServerPiece = 64 * 1024;
// The frames shown at once: 9 to a row of the window, so that the page
// scrolls and about a hundred of them are in sight at a time, as in a gallery
// of a video's frames. Shown all in sight, 1,500 frames of 1920x1080 take the
// page's process 12 GB decoded, whichever road they come by.
constexpr int kFrameWidth = 160;
// The longest a run may take before the driver gives up.
constexpr std::chrono::minutes kRunLimit{15};
// Every load, in the order they run.
const std::vector<std::string> kLoads = {"frames",         "huge",         "thumbnails", "stop", "abortedFetch",
                                         "frameNavigated", "frameRemoved", "back",       "forward"};

constexpr std::string_view kPageScript = R"JS(
"use strict";
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const channel = () => new window.clipmora.Channel(() => {});
const call = () => window.clipmora.invoke("engine_call", {method: "get_app_info", params: null, events: channel()});
const report = (value) => window.clipmora.invoke("engine_call", {method: "record_ui_log",
    params: {level: "info", area: "đo", message: JSON.stringify(value)}, events: channel()});
let shownTimes = 0;
const address = (road, path) => (road === "asset" ? "asset://localhost/" : config.httpBase + "/") + encodeURIComponent(path);
// Shows the files as `width` px wide images through the road, in the
// document `into`; `ended` resolves, once each has loaded or failed, with
// the time the last one ended.
function show(road, paths, into = document, width = 32) {
  const row = into.createElement("div");
  row.className = "shown";
  const query = "?lan=" + (++shownTimes);
  let left = paths.length;
  const outcome = {failed: 0};
  outcome.ended = new Promise((resolve) => {
    for (const path of paths) {
      const image = into.createElement("img");
      image.width = width;
      const end = (failed) => {
        if (failed) outcome.failed += 1;
        if (--left === 0) resolve(performance.now());
      };
      image.addEventListener("load", () => end(false));
      image.addEventListener("error", () => end(true));
      image.src = address(road, path) + query;
      row.append(image);
    }
  });
  into.body.append(row);
  return outcome;
}
// A frame of this page (which leaves it alone) at `src`, once loaded: a
// navigation it starts then adds to the history instead of replacing it.
const frameAt = (src) => new Promise((resolve) => {
  const frame = document.createElement("iframe");
  frame.className = "shown";
  frame.addEventListener("load", () => setTimeout(() => resolve(frame), 0), {once: true});
  frame.src = src;
  document.body.append(frame);
});
// Once the frame has loaded again after `go` (10 s at most).
const navigated = (frame, go) => Promise.race([pause(10000), new Promise((resolve) => {
  frame.addEventListener("load", () => setTimeout(resolve, 0), {once: true});
  go();
})]);
// The ways a page gives up the big files it asked for through the road,
// 2 s after asking for them.
const giveUp = {
  async stop(road) {
    show(road, config.bigFiles);
    await pause(2000);
    window.stop();
  },
  async abortedFetch(road) {
    const aborted = new AbortController();
    for (const path of config.bigFiles) {
      fetch(address(road, path) + "?lan=" + (++shownTimes), {mode: "no-cors", signal: aborted.signal}).catch(() => {});
    }
    await pause(2000);
    aborted.abort();
  },
  async frameNavigated(road) {
    const frame = await frameAt("index.html?khung=a");
    show(road, config.bigFiles, frame.contentDocument);
    await pause(2000);
    // Replaced in the history, whose entries the frames of back and forward
    // go through.
    await navigated(frame, () => frame.contentWindow.location.replace("index.html?khung=b"));
  },
  async frameRemoved(road) {
    const frame = await frameAt("index.html?khung=a");
    show(road, config.bigFiles, frame.contentDocument);
    await pause(2000);
    frame.remove();
  },
  async back(road) {
    const frame = await frameAt("index.html?khung=a");
    await navigated(frame, () => { frame.contentWindow.location.href = "index.html?khung=b"; });
    show(road, config.bigFiles, frame.contentDocument);
    await pause(2000);
    await navigated(frame, () => frame.contentWindow.history.back());
  },
  async forward(road) {
    const frame = await frameAt("index.html?khung=a");
    await navigated(frame, () => { frame.contentWindow.location.href = "index.html?khung=b"; });
    await navigated(frame, () => frame.contentWindow.history.back());
    show(road, config.bigFiles, frame.contentDocument);
    await pause(2000);
    await navigated(frame, () => frame.contentWindow.history.forward());
  },
};
// Calls one after another until `done` resolves or forMs has passed.
async function callWhile(done, forMs = Infinity) {
  let over = false;
  done.then(() => { over = true; });
  const times = [];
  const started = performance.now();
  while (!over && performance.now() - started < forMs) {
    const sent = performance.now();
    await call();
    times.push(performance.now() - sent);
    await pause(50);
  }
  times.sort((a, b) => a - b);
  const at = (share) => times[Math.min(times.length - 1, Math.floor(share * times.length))];
  return {calls: times.length, medianMs: at(0.5), p95Ms: at(0.95), slowestMs: times[times.length - 1]};
}
const loads = {
  async frames(road) {
    const started = performance.now();
    const shown = show(road, config.frames, document, config.frameWidth);
    const calls = await callWhile(shown.ended);
    return {ms: (await shown.ended) - started, failed: shown.failed, calls};
  },
  async huge(road) {
    show(road, [config.huge]);
    return {calls: await callWhile(new Promise(() => {}), 5000)};
  },
  async thumbnails(road) {
    show(road, config.largeFrames);
    await pause(2000);
    return thumbnailsNow(road);
  },
};
async function thumbnailsNow(road) {
  const asked = performance.now();
  const shown = show(road, config.thumbnails);
  const calls = await callWhile(shown.ended);
  return {ms: (await shown.ended) - asked, failed: shown.failed, calls};
}
for (const [way, giveUpThem] of Object.entries(giveUp)) {
  loads[way] = async (road) => {
    await giveUpThem(road);
    return thumbnailsNow(road);
  };
}
// A frame of this page only shows what the page puts into it.
if (window === window.top) addEventListener("load", async () => {
  await window.clipmora.invoke("allow_cache_directory", {directory: config.cache});
  await call();  // the engine starts on the first call
  const measured = await loads[config.load](config.road);
  await report(Object.assign({load: config.load, road: config.road}, measured));
  await report({done: true});
});
)JS";

std::string page(const JsonValue& config) {
  return "<!doctype html><html lang=\"vi\"><head><meta charset=\"utf-8\"><title>Clipmora</title></head>"
         "<body><p>Đo ảnh</p><script>const config = " +
         config.dump() + ";" + std::string(kPageScript) + "</script></body></html>";
}

// Makes a file with FFmpeg (from PATH), waiting at most a minute.
bool made_with_ffmpeg(const std::vector<std::string>& arguments) {
  ProcessCommand ffmpeg;
  ffmpeg.program = "ffmpeg";
  ffmpeg.arguments = {"-nostdin", "-y", "-loglevel", "error"};
  ffmpeg.arguments.insert(ffmpeg.arguments.end(), arguments.begin(), arguments.end());
  auto made = start_process(ffmpeg);
  if (!made) return false;
  auto ended = made->wait_for(std::chrono::minutes(1));
  return ended && ended->has_value() && (*ended)->succeeded();
}

// `count` names of one picture made by the FFmpeg arguments (the output's
// name last), as the analysis cache keeps frames; answers their paths.
std::vector<std::string> named_copies(const fs::path& folder, std::string_view stem, int count,
                                      std::vector<std::string> arguments) {
  const fs::path picture = folder / (std::string(stem) + fs::path(arguments.back()).extension().string());
  arguments.back() = picture.string();
  if (!made_with_ffmpeg(arguments)) return {};
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    const fs::path copy = folder / (std::string(stem) + "-" + std::to_string(i) + picture.extension().string());
    fs::create_hard_link(picture, copy);
    paths.push_back(copy.string());
  }
  return paths;
}

std::string content_type(const fs::path& file) {
  const std::string extension = file.extension().string();
  if (extension == ".png") return "image/png";
  return "image/jpeg";
}

// The floor: files below `media` at http://127.0.0.1:<port>/<the file's
// absolute path as one encoded component>, read and sent piece by piece.
void serve_files(httplib::Server& server, const fs::path& media) {
  server.Get(".*", [media](const httplib::Request& request, httplib::Response& response) {
    const fs::path file = fs::path(request.path.substr(1)).lexically_normal();
    const std::string prefix = (media / "").string();
    auto open = file.string().starts_with(prefix) ? open_regular_file_for_reading(file) : fail("ngoài thư mục");
    auto length = open ? open_file_size(open->get()) : Result<std::uint64_t>(open.failure());
    if (!length) {
      response.status = 404;
      return;
    }
    auto shared = std::make_shared<UniqueFd>(std::move(open).value());
    response.set_header("Cache-Control", "no-store");
    response.set_content_provider(*length, content_type(file),
                                  [shared](std::size_t offset, std::size_t count, httplib::DataSink& sink) {
                                    std::string piece(std::min(count, kServerPiece), '\0');
                                    auto read = read_file_at(shared->get(), offset, piece.data(), piece.size());
                                    if (!read || *read == 0) return false;
                                    sink.write(piece.data(), *read);
                                    return true;
                                  });
  });
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The processes below the one whose /proc folder is `process` (its
// children, theirs, and so on), added to `below`.
void collect_descendants(const std::string& process, std::vector<std::string>& below) {
  std::error_code error;
  for (fs::directory_iterator task("/proc/" + process + "/task", error), end; !error && task != end;
       task.increment(error)) {
    std::ifstream children(task->path() / "children");
    for (std::string child; children >> child;) {
      below.push_back(child);
      collect_descendants(child, below);
    }
  }
}

// The web processes WebKit runs for the driver's shell, and the memory
// they hold.
struct WebProcesses {
  std::vector<std::string> ids;
  double megabytes = 0;       // resident now, all of them together
  double peak_megabytes = 0;  // the most each has held since it started, together
};

WebProcesses web_processes() {
  std::vector<std::string> below;
  collect_descendants("self", below);
  WebProcesses found;
  for (const std::string& process : below) {
    std::string name;
    std::getline(std::ifstream("/proc/" + process + "/comm"), name);
    // The kernel keeps the first 15 characters of a process's name.
    if (name != "WebKitWebProces") continue;
    found.ids.push_back(process);
    std::ifstream status("/proc/" + process + "/status");
    for (std::string line; std::getline(status, line);) {
      const double megabytes = line.size() > 6 ? std::atof(line.c_str() + 6) * 1024 / 1e6 : 0;
      if (line.starts_with("VmRSS:")) found.megabytes += megabytes;
      if (line.starts_with("VmHWM:")) found.peak_megabytes += megabytes;
    }
  }
  return found;
}

void print_run(const JsonValue& run, const std::map<std::string, double>& megabytes) {
  const std::string load = run["load"].get<std::string>();
  const std::string road = run["road"].get<std::string>();
  const JsonValue& calls = run["calls"];
  std::printf("  round %d  %-14s %-5s %-6s", run["round"].get<int>(), load.c_str(), road.c_str(),
              run.value("first", "") == road ? "first" : "second");
  if (run.contains("ms")) {
    const double seconds = run["ms"].get<double>() / 1000;
    std::printf("  %7.2f s", seconds);
    if (megabytes.contains(load)) std::printf("  %6.1f MB/s", megabytes.at(load) / seconds);
    std::printf("  %d failed", run["failed"].get<int>());
  }
  std::printf("  web process %5.0f MB  calls: %d, median %.1f ms, p95 %.1f ms, slowest %.1f ms\n",
              run["webMegabytes"].get<double>(), calls["calls"].get<int>(), calls["medianMs"].get<double>(),
              calls["p95Ms"].get<double>(), calls["slowestMs"].get<double>());
  std::fflush(stdout);
}

// Watches the shell's page until it reports its run, and answers the
// report with the most memory the shell's web processes held meanwhile, or
// why there is none (the web process ended, or the run took longer than
// kRunLimit). `web_ids` is left naming the web processes.
Result<JsonValue> watch_run(const benchmarks::BenchmarkShell& shell, std::vector<std::string>& web_ids) {
  const auto until = std::chrono::steady_clock::now() + kRunLimit;
  double peak = 0;
  for (;;) {
    const WebProcesses web = web_processes();
    if (web.ids.empty() && !web_ids.empty()) return fail("the page's web process ended");
    if (!web.ids.empty()) web_ids = web.ids;
    peak = std::max({peak, web.megabytes, web.peak_megabytes});
    for (JsonValue report : shell.reports()) {
      if (!report.is_object() || !report.contains("load")) continue;
      report["webMegabytes"] = peak;
      return report;
    }
    if (std::chrono::steady_clock::now() > until) {
      return fail("the run did not end within " + std::to_string(kRunLimit.count()) + " minutes");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// One run: a shell of its own, whose web process starts with nothing of the
// runs before it, shows the page for `load` through `road`, and is ended.
Result<JsonValue> run_once(JsonValue config, const std::string& load, const std::string& road) {
  config["load"] = load;
  config["road"] = road;
  std::vector<std::string> web_ids;
  Result<JsonValue> run = fail("");
  {
    benchmarks::BenchmarkShell shell;
    if (Status started = shell.start(page(config)); !started) return fail("cannot start the shell: " + started.error());
    run = watch_run(shell, web_ids);
  }
  // The shell has been killed; its web processes end once they notice, and
  // the next run starts without them.
  testing::eventually(
      [&web_ids] { return std::ranges::all_of(web_ids, [](const std::string& id) { return !fs::exists("/proc/" + id); }); },
      std::chrono::seconds(30));
  return run;
}

// The medians of the rounds for each load and road: of them all, of those
// where the road went first and of those where it went second.
void print_medians(const std::vector<JsonValue>& runs, const std::map<std::string, double>& megabytes) {
  std::printf("medians of the rounds:\n");
  for (const std::string& load : kLoads) {
    for (const std::string road : {"asset", "http"}) {
      for (const std::string order : {"", "first", "second"}) {
        std::vector<double> seconds;
        std::vector<double> web;
        std::vector<double> median_calls;
        std::vector<double> slowest_calls;
        for (const auto& run : runs) {
          if (run.value("load", "") != load || run.value("road", "") != road) continue;
          if (!order.empty() && (run.value("first", "") == road) != (order == "first")) continue;
          if (run.contains("ms")) seconds.push_back(run["ms"].get<double>() / 1000);
          web.push_back(run["webMegabytes"].get<double>());
          median_calls.push_back(run["calls"]["medianMs"].get<double>());
          slowest_calls.push_back(run["calls"]["slowestMs"].get<double>());
        }
        if (median_calls.empty()) continue;
        std::printf("  %-14s %-5s %-6s %2zu rounds", load.c_str(), road.c_str(), order.empty() ? "all" : order.c_str(),
                    median_calls.size());
        if (!seconds.empty()) {
          std::printf("  %7.2f s", median(seconds));
          if (megabytes.contains(load)) std::printf("  %6.1f MB/s", megabytes.at(load) / median(seconds));
        }
        std::printf("  web process %5.0f MB  calls: median %.1f ms, slowest %.1f ms\n", median(web),
                    median(median_calls), median(slowest_calls));
      }
    }
  }
}

// For the frames: in how many rounds each road showed every frame, and the
// medians over the rounds of the asset road's time and web process memory
// over those of the HTTP road in the same round.
void print_frame_ratios(const std::vector<JsonValue>& runs) {
  std::map<int, std::map<std::string, const JsonValue*>> rounds;
  for (const auto& run : runs) {
    if (run.value("load", "") == "frames") rounds[run["round"].get<int>()][run["road"].get<std::string>()] = &run;
  }
  if (rounds.empty()) return;
  std::map<std::string, int> complete;
  std::vector<double> times;
  std::vector<double> memory;
  for (const auto& [round, roads] : rounds) {
    for (const auto& [road, run] : roads) {
      if ((*run)["failed"].get<int>() == 0) ++complete[road];
    }
    if (roads.size() < 2) continue;
    const JsonValue& asset = *roads.at("asset");
    const JsonValue& http = *roads.at("http");
    times.push_back(asset["ms"].get<double>() / http["ms"].get<double>());
    memory.push_back(asset["webMegabytes"].get<double>() / http["webMegabytes"].get<double>());
  }
  std::printf("frames: every frame shown in %d of %zu rounds through asset, %d over HTTP; asset over HTTP, median of %zu "
              "rounds: time %.2f, web process memory %.2f\n",
              complete["asset"], rounds.size(), complete["http"], times.size(), median(times), median(memory));
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "asset_load_driver needs an X display ($DISPLAY)\n");
    return 2;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<std::string> loads(argv + std::min(argc, 2), argv + argc);
  if (loads.empty()) loads = kLoads;

  // The files lie in an analysis cache of their own, which each run's page
  // opens to its shell, and which the HTTP server serves.
  const testing::TempFolder root;
  const fs::path cache = root / "analysis-cache";
  const fs::path media = cache / "media";
  fs::create_directories(media);
  JsonValue config = {{"cache", cache.string()}, {"frameWidth", kFrameWidth}};
  config["frames"] = named_copies(media, "khung", kFrames,
                                  {"-f", "lavfi", "-i", "testsrc2=s=1920x1080,noise=alls=16:allf=t", "-frames:v", "1",
                                   "-q:v", "3", "frame.jpg"});
  config["largeFrames"] = named_copies(media, "khung-lon", kLargeFrames,
                                       {"-f", "lavfi", "-i", "testsrc2=s=1920x1080,noise=alls=40:allf=t", "-frames:v",
                                        "1", "-compression_level", "1", "frame.png"});
  config["thumbnails"] = named_copies(media, "anh-nho", kThumbnails,
                                      {"-f", "lavfi", "-i", "testsrc2=s=320x180", "-frames:v", "1", "thumb.jpg"});
  const fs::path huge = media / "mo-hinh.png";
  std::ofstream(huge).close();
  fs::resize_file(huge, kHugeBytes);  // sparse: the disk holds nothing of it
  config["huge"] = huge.string();
  for (int i = 0; i < kBigFiles; ++i) {
    const fs::path big = media / ("mo-hinh-" + std::to_string(i) + ".png");
    fs::create_hard_link(huge, big);
    config["bigFiles"].push_back(big.string());
  }
  if (config["frames"].empty() || config["largeFrames"].empty() || config["thumbnails"].empty()) {
    std::fprintf(stderr, "ffmpeg could not make the pictures\n");
    return 1;
  }
  const auto size_of = [](const JsonValue& paths) {
    return paths.size() * static_cast<double>(fs::file_size(paths[0].get<std::string>())) / 1e6;
  };
  const std::map<std::string, double> megabytes = {{"frames", size_of(config["frames"])},
                                                   {"thumbnails", size_of(config["thumbnails"])}};

  httplib::Server server;
  serve_files(server, media);
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listening = testing::listen_in_background(server);
  config["httpBase"] = "http://127.0.0.1:" + std::to_string(port);

  std::printf("%d frames of %.0f KB (%.0f MB), %d large frames of %.1f MB, %d thumbnails of %.0f KB, a file of 1 GiB\n",
              kFrames, megabytes.at("frames") * 1000 / kFrames, megabytes.at("frames"), kLargeFrames,
              size_of(config["largeFrames"]) / kLargeFrames, kThumbnails,
              megabytes.at("thumbnails") * 1000 / kThumbnails);
  std::fflush(stdout);
  int status = 0;
  std::vector<JsonValue> runs;
  for (int round = 0; round < rounds && status == 0; ++round) {
    const std::vector<std::string> roads =
        round % 2 == 0 ? std::vector<std::string>{"asset", "http"} : std::vector<std::string>{"http", "asset"};
    for (const std::string& load : loads) {
      for (const std::string& road : roads) {
        Result<JsonValue> run = run_once(config, load, road);
        if (!run) {
          std::fprintf(stderr, "round %d, %s through %s: %s\n", round, load.c_str(), road.c_str(), run.error().c_str());
          status = 1;
          break;
        }
        (*run)["round"] = round;
        (*run)["first"] = roads.front();
        print_run(*run, megabytes);
        runs.push_back(std::move(run).value());
      }
      if (status != 0) break;
    }
  }
  print_medians(runs, megabytes);
  print_frame_ratios(runs);
  server.stop();
  listening.join();
  return status;
}
