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
// With "cuts", it renders plans of many cuts instead (of 120 ms unless
// given), spread over 30 s of 1080 x 1920 footage (or of the size given, such
// as a phone's 2160 x 3840; with --phone in H.264's High profile with
// B-frames; with --ts in MPEG-TS; with --at-zero every cut from 0 ms) with a
// key frame every second (as phones record), at 1080 x 1920 with the default
// switches (or with every switch off), and shows the time of each render,
// the peak resident memory (VmHWM, read every 10 ms) of its FFmpeg runs by
// kind and the most that the runs alive at once held together (the sum of
// their VmRSS, read every 10 ms), their wall and processor time by kind (the
// wall times of runs made at once overlap), the most cuts one run read and
// the largest its workspace grew. With --against, another build of the
// engine (such as one of an earlier commit) renders the same plans in
// alternating rounds, each its own data folder, and the medians of the
// rounds of both are shown side by side. A run whose memory passes the cap
// (6 GB unless given in MB) is killed, so that an engine that needs more
// can be measured on a shared machine. Making the sources is set-up and has
// no time limit.
//
// Usage: render_driver [runs]          (default 2; the median of the runs is shown)
//        render_driver cuts [count...] [--cut-ms MS] [--source WIDTHxHEIGHT] [--phone] [--ts]
//                           [--at-zero] [--options-off] [--against ENGINE] [--rounds N] [--cap-mb MB]
//                                       (default 100 1000 cuts of 120 ms of 1080x1920, 1 round)

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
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

// Installs, as the engine's FFmpeg, a wrapper that records each run in
// `record` (its arguments, one per line, in a file of its own numbered in
// order of start, the number taken by making a folder of that name, so that
// runs started at once take one each; a copy of its filter graph file
// beside it; its process id, which the real FFmpeg it hands over to with
// exec keeps) and runs the real FFmpeg.
void install_recording_ffmpeg(const fs::path& root, const fs::path& record) {
  const std::string real_ffmpeg = command_output("command -v ffmpeg");
  fs::create_directories(record);
  const fs::path bin = root / "data" / "tools" / "recording-ffmpeg";
  const std::string runs_folder = "'" + record.string() + "'";
  clipmora::testing::write_fake_tool(
      bin, "ffmpeg",
      "n=0; while ! mkdir " + runs_folder + "/$n.run 2>/dev/null; do n=$((n + 1)); done\necho $$ > " +
          runs_folder + "/$n.pid\nprintf '%s\\n' \"$@\" > " + runs_folder +
          "/$n.txt\nnext=; for a; do [ -n \"$next\" ] && cp \"${a#file:}\" " + runs_folder +
          "/$n.graph; next=; [ \"$a\" = -filter_complex_script ] && next=1; done\nexec " + real_ffmpeg + " \"$@\"");
  std::ofstream(root / "data" / "tools" / "installed.json")
      << R"({"tools":{"ffmpeg":{"version":"1","binDir":")" << bin.string() << R"("}}})";
}

// The middle value, or the mean of the two middle values of an even count.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The main command writes the part file; the other runs are loudness
// passes, decoder probes and, in a render of many cuts, the groups' runs.
bool is_main_command(const std::vector<std::string>& arguments) {
  return !arguments.empty() && arguments.back().ends_with(".part.mp4");
}

std::string run_kind(const std::vector<std::string>& arguments) {
  if (is_main_command(arguments)) return "main command";
  if (has_argument(arguments, "nut")) return "group sound";
  if (has_argument(arguments, "matroska")) return "group picture";
  if (has_argument(arguments, "-frames:v")) return "decoder probe";
  return "loudness pass";
}

struct FrameSize {
  int width = 1080;
  int height = 1920;
  std::string text() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// How the source of a benchmark is made.
struct SourceKind {
  FrameSize size;
  bool phone_like = false;  // H.264's High profile with B-frames, as phones record
  bool transport = false;   // MPEG-TS, which FFmpeg seeks by time stamps
};

// 30 s of test picture of the kind's size at 30 frames a second with a tone,
// a key frame every `key_frame_interval` frames, in H.264's High profile with
// B-frames (a decoder then holds more frames) or its simplest form, in MP4
// or MPEG-TS; false when FFmpeg fails. Set-up, however long it takes (4K
// footage takes minutes on a busy machine).
bool make_source(const fs::path& source, int key_frame_interval, const SourceKind& kind = {}) {
  std::vector<std::string> arguments = {
      "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
      "testsrc2=size=" + kind.size.text() + ":rate=30", "-f", "lavfi", "-i", "sine=frequency=300:sample_rate=48000",
      "-t", "30", "-c:v", "libx264", "-preset", kind.phone_like ? "faster" : "ultrafast", "-g",
      std::to_string(key_frame_interval), "-pix_fmt", "yuv420p", "-c:a", "aac"};
  if (kind.transport) arguments.insert(arguments.end(), {"-f", "mpegts"});
  arguments.push_back(source.string());
  if (time_direct_run(std::move(arguments)) >= 0) return true;
  std::fprintf(stderr, "FFmpeg could not make the source %s\n", source.string().c_str());
  return false;
}

// The request's switches: the defaults, or every one off.
JsonValue render_request(const std::string& job, const fs::path& output, const fs::path& source,
                         const JsonValue& segments, const FrameSize& size = {}, bool options_off = false) {
  JsonValue request = {
      {"jobId", job},
      {"outputPath", output.string()},
      {"width", 1080},
      {"height", 1920},
      {"plan",
       {{"schemaVersion", 1},
        {"sources",
         {{{"id", "a"}, {"path", source.string()}, {"name", source.filename().string()}, {"durationMs", 30000},
           {"hasAudio", true}, {"width", size.width}, {"height", size.height}}}},
        {"segments", segments},
        {"hooks", JsonValue::array()},
        {"keywords", JsonValue::array()},
        {"sections", JsonValue::array()}}},
  };
  if (options_off) {
    request["options"] = {{"burnSubtitles", false}, {"burnHooks", false},     {"normalizeAudio", false},
                          {"cleanVoice", false},    {"hookSounds", false},    {"dynamicCamera", false},
                          {"endCard", false}};
  }
  return request;
}

// Sends the render and waits for its reply line.
std::optional<std::string> render(EngineProcess& engine, int id, const JsonValue& request) {
  engine.send_line(clipmora::write_wire_json(
      JsonValue{{"id", id}, {"method", "render_video_command"}, {"params", {{"request", request}}}}));
  while (auto line = engine.read_line(std::chrono::hours(3))) {
    if (line->find("\"event\"") == std::string::npos) return line;
  }
  return std::nullopt;
}

// The render of the 30 s plan through the engine against its main command
// run alone.
int compare_with_the_main_command_alone(int runs) {
  clipmora::testing::TempFolder root;
  const fs::path source = root / "source.mp4";
  if (!make_source(source, 250)) return 1;
  const fs::path record = root / "runs";
  install_recording_ffmpeg(root.path(), record);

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
    const JsonValue segments = {{{"sourceId", "a"}, {"startMs", 0}, {"endMs", 12000}, {"reason", "mở đầu"}},
                                {{"sourceId", "a"}, {"startMs", 12000}, {"endMs", 30000}, {"reason", "phần chính"}}};
    const auto started = std::chrono::steady_clock::now();
    const auto reply = render(engine, run + 1,
                              render_request("bench-" + std::to_string(run),
                                             root / ("render-" + std::to_string(run) + ".mp4"), source, segments));
    engine_seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (!reply || reply->find("\"ok\"") == std::string::npos) {
      std::fprintf(stderr, "the render failed: %s\n", reply ? reply->c_str() : "no reply");
      return 1;
    }

    std::vector<std::string> main_command;
    double loudness = 0;
    for (auto& arguments : recorded_runs(record)) {
      if (is_main_command(arguments)) {
        main_command = std::move(arguments);
      } else if (run_kind(arguments) == "loudness pass") {
        const double pass = time_direct_run(arguments);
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

// A process's memory in kB: its peak resident memory (VmHWM) and what it
// holds now (VmRSS); 0 once it has gone.
struct MemoryKb {
  long peak = 0;
  long resident = 0;
};
MemoryKb memory_kb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  MemoryKb memory;
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) memory.peak = std::stol(line.substr(6));
    if (line.rfind("VmRSS:", 0) == 0) memory.resident = std::stol(line.substr(6));
  }
  return memory;
}

std::uintmax_t folder_bytes(const fs::path& folder) {
  std::uintmax_t bytes = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    // A file removed while the folder is read has no size (-1 with an error).
    std::error_code gone;
    if (!entry->is_regular_file(gone)) continue;
    const std::uintmax_t size = entry->file_size(gone);
    if (!gone) bytes += size;
  }
  return bytes;
}

// The fields of /proc/<pid>/stat after the process's name, from its state
// on; empty once the process has gone.
std::istringstream stat_fields(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t name_end = text.rfind(')');
  return std::istringstream(name_end == std::string::npos ? std::string() : text.substr(name_end + 1));
}

// The parent's process id of a process; -1 once it has gone.
int parent_pid(int pid) {
  std::istringstream fields = stat_fields(pid);
  std::string state;
  int parent = -1;
  fields >> state >> parent;
  return parent;
}

// The processor time (user and system, in seconds) a process has used so
// far; 0 once it has gone.
double processor_seconds(int pid) {
  std::istringstream fields = stat_fields(pid);
  std::string skipped;
  for (int field = 3; field < 14; ++field) fields >> skipped;  // state .. cmajflt
  double user_ticks = 0;
  double system_ticks = 0;
  fields >> user_ticks >> system_ticks;
  return (user_ticks + system_ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Whether the process behind the pidfd has ended (or cannot be asked).
bool has_ended(int pidfd) {
  pollfd ready{pidfd, POLLIN, 0};
  return poll(&ready, 1, 0) != 0;
}

// While a render runs: the peak memory of each FFmpeg run the wrapper
// recorded in `record` (by its number), read every 10 ms, killing a run past
// `cap_kb`, and the most the runs alive at once held together; each run's
// wall time (from when the watch saw it to when it saw it end) and its
// processor time (as last read before it ended); and the largest the
// render's work folder grew. A run is watched
// through a pidfd opened while it is the engine's child, and only while it
// runs: its process id may belong to another process once the engine has
// reaped it.
class RunWatch {
 public:
  RunWatch(int engine_pid, fs::path record, fs::path work_folder, long cap_kb)
      : engine_pid_(engine_pid),
        record_(std::move(record)),
        work_folder_(std::move(work_folder)),
        cap_kb_(cap_kb),
        thread_([this] { watch(); }) {}
  ~RunWatch() { finish(); }

  // Stops watching, once the render has replied.
  void finish() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }

  std::map<int, long> peaks_kb() const {
    std::lock_guard lock(mutex_);
    return peaks_kb_;
  }
  std::map<int, bool> capped() const {
    std::lock_guard lock(mutex_);
    return capped_;
  }
  std::map<int, double> wall_seconds() const {
    std::lock_guard lock(mutex_);
    return wall_seconds_;
  }
  std::map<int, double> processor_seconds_by_run() const {
    std::lock_guard lock(mutex_);
    return processor_seconds_;
  }
  std::uintmax_t largest_work_bytes() const { return largest_work_bytes_; }
  long peak_together_kb() const { return peak_together_kb_; }

 private:
  struct Run {
    int pid = 0;
    int pidfd = -1;  // -1 once it has ended (or was never the engine's)
    std::chrono::steady_clock::time_point seen = std::chrono::steady_clock::now();
  };

  // Opens a pidfd for the run's process when it is the engine's child.
  Run open_run(int pid) const {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) return {pid, -1};
    if (parent_pid(pid) != engine_pid_ || has_ended(pidfd)) {
      close(pidfd);
      return {pid, -1};
    }
    return {pid, pidfd};
  }

  void watch() {
    std::map<int, Run> runs;  // by run number
    while (!done_) {
      long together_kb = 0;
      std::error_code error;
      for (fs::directory_iterator entry(record_, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->path().extension() != ".pid") continue;
        const int run = std::stoi(entry->path().stem().string());
        int pid = 0;
        if (!runs.contains(run) && std::ifstream(entry->path()) >> pid) runs[run] = open_run(pid);
      }
      for (auto& [number, run] : runs) {
        if (run.pidfd < 0) continue;
        const MemoryKb memory = memory_kb(run.pid);
        const double processor = processor_seconds(run.pid);
        if (has_ended(run.pidfd)) {  // the figures may be another process's
          close(run.pidfd);
          run.pidfd = -1;
          std::lock_guard lock(mutex_);
          wall_seconds_[number] = std::chrono::duration<double>(std::chrono::steady_clock::now() - run.seen).count();
          continue;
        }
        together_kb += memory.resident;
        const long peak = memory.peak;
        std::lock_guard lock(mutex_);
        peaks_kb_[number] = std::max(peaks_kb_[number], peak);
        processor_seconds_[number] = std::max(processor_seconds_[number], processor);
        if (peak > cap_kb_ && !capped_[number]) {
          capped_[number] = true;
          syscall(SYS_pidfd_send_signal, run.pidfd, SIGKILL, nullptr, 0);
        }
      }
      peak_together_kb_ = std::max<long>(peak_together_kb_, together_kb);
      largest_work_bytes_ = std::max<std::uintmax_t>(largest_work_bytes_, folder_bytes(work_folder_));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A run seen running last has ended by now: the render replied.
    for (auto& [number, run] : runs) {
      if (run.pidfd < 0) continue;
      close(run.pidfd);
      std::lock_guard lock(mutex_);
      wall_seconds_[number] = std::chrono::duration<double>(std::chrono::steady_clock::now() - run.seen).count();
    }
  }

  const int engine_pid_;
  const fs::path record_;
  const fs::path work_folder_;
  const long cap_kb_;
  std::atomic<bool> done_{false};
  mutable std::mutex mutex_;
  std::map<int, long> peaks_kb_;
  std::map<int, bool> capped_;
  std::map<int, double> wall_seconds_;
  std::map<int, double> processor_seconds_;
  std::atomic<std::uintmax_t> largest_work_bytes_{0};
  std::atomic<long> peak_together_kb_{0};
  std::thread thread_;  // last: started once the rest is made
};

double load_average() {
  double load = 0;
  return getloadavg(&load, 1) == 1 ? load : -1;
}

// What a plan of the "cuts" benchmark is.
struct CutsPlan {
  std::vector<int> counts;
  int cut_ms = 120;
  SourceKind source;
  bool at_zero = false;
  bool options_off = false;
};

// The figures of one render of a plan of many cuts.
struct CutsFigures {
  double seconds = 0;
  std::map<std::string, long> peak_by_kind_kb;
  long together_kb = 0;
};

// An engine that renders the plans: its program (this build's when empty),
// its own data folder and record of FFmpeg runs.
struct Road {
  std::string label;
  std::string program;
  fs::path root;
  fs::path record;
  std::optional<EngineProcess> engine;
  int next_id = 0;
};

bool start_road(Road& road) {
  install_recording_ffmpeg(road.root, road.record);
  road.engine.emplace(road.program.empty()
                          ? EngineProcess::start_in(road.root)
                          : EngineProcess::start_program(road.program, EngineProcess::folder_arguments(road.root)));
  if (road.engine->read_line()) return true;
  std::fprintf(stderr, "%s wrote no ready line\n", road.label.c_str());
  return false;
}

// The plan's segments: `count` cuts of `cut_ms`, spread over the 30 s source
// (or every one from 0 ms).
JsonValue spread_cuts(const CutsPlan& plan, int count) {
  JsonValue segments = JsonValue::array();
  for (int cut = 0; cut < count; ++cut) {
    const int start = plan.at_zero ? 0 : static_cast<int>(static_cast<long>(cut) * 2917 % (30'000 - plan.cut_ms));
    segments.push_back({{"sourceId", "a"}, {"startMs", start}, {"endMs", start + plan.cut_ms}, {"reason", "giữ"}});
  }
  return segments;
}

// Renders a plan of `count` cuts through the road's engine and prints its
// figures.
std::optional<CutsFigures> render_cuts_once(Road& road, const CutsPlan& plan, int count, const fs::path& source,
                                            long cap_mb) {
  fs::remove_all(road.record);
  fs::create_directories(road.record);
  const JsonValue segments = spread_cuts(plan, count);
  const double load_before = load_average();
  const auto started = std::chrono::steady_clock::now();
  std::optional<std::string> reply;
  std::map<int, long> peaks_kb;
  std::map<int, bool> capped;
  std::map<int, double> wall;
  std::map<int, double> processor;
  std::uintmax_t work_bytes = 0;
  long together_kb = 0;
  {
    RunWatch watch(road.engine->pid(), road.record, road.root / "data" / "render-temp", cap_mb * 1024);
    const int id = ++road.next_id;
    reply = render(*road.engine, id,
                   render_request("cuts-" + std::to_string(id), road.root / ("cuts-" + std::to_string(id) + ".mp4"),
                                  source, segments, plan.source.size, plan.options_off));
    watch.finish();
    peaks_kb = watch.peaks_kb();
    capped = watch.capped();
    wall = watch.wall_seconds();
    processor = watch.processor_seconds_by_run();
    work_bytes = watch.largest_work_bytes();
    together_kb = watch.peak_together_kb();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  fs::remove(road.root / ("cuts-" + std::to_string(road.next_id) + ".mp4"));

  const auto runs = recorded_runs(road.record);
  std::map<std::string, long> peak_by_kind_kb;
  std::map<std::string, int> runs_by_kind;
  std::map<std::string, bool> capped_by_kind;
  std::map<std::string, double> wall_by_kind;
  std::map<std::string, double> processor_by_kind;
  std::size_t most_inputs = 0;
  for (std::size_t run = 0; run < runs.size(); ++run) {
    const std::string kind = run_kind(runs[run]);
    const int number = static_cast<int>(run);
    peak_by_kind_kb[kind] = std::max(peak_by_kind_kb[kind], peaks_kb[number]);
    ++runs_by_kind[kind];
    capped_by_kind[kind] = capped_by_kind[kind] || capped[number];
    wall_by_kind[kind] += wall[number];
    processor_by_kind[kind] += processor[number];
    most_inputs = std::max<std::size_t>(most_inputs, std::count(runs[run].begin(), runs[run].end(), "-i"));
  }
  std::printf("%s: %d cuts of %d ms%s, %s%s%s at 1080x1920, %s, %d processors (load %.1f, then %.1f)\n",
              road.label.c_str(), count, plan.cut_ms, plan.at_zero ? " from 0 ms" : "",
              plan.source.size.text().c_str(), plan.source.phone_like ? " (High, B-frames)" : "",
              plan.source.transport ? " MPEG-TS" : "", plan.options_off ? "switches off" : "default switches",
              kProcessors, load_before, load_average());
  const bool ok = reply && reply->find("\"ok\"") != std::string::npos;
  std::printf("  render             %.1f s, %s\n", seconds, ok ? "done" : reply ? reply->c_str() : "no reply");
  std::printf("  FFmpeg runs        %zu, at most %zu inputs in one\n", runs.size(), most_inputs);
  for (const auto& [kind, peak_kb] : peak_by_kind_kb) {
    std::printf("  peak memory        %-14s %6.0f MB%s (%d run%s)\n", kind.c_str(), peak_kb / 1024.0,
                capped_by_kind[kind] ? ", past the cap: stopped" : "", runs_by_kind[kind],
                runs_by_kind[kind] == 1 ? "" : "s");
  }
  std::printf("  peak memory        %-14s %6.0f MB\n", "runs at once", together_kb / 1024.0);
  double total_wall = 0;
  double total_processor = 0;
  for (const auto& [kind, seconds_of_kind] : wall_by_kind) {
    std::printf("  time               %-14s %6.1f s wall, %6.1f s processor\n", kind.c_str(), seconds_of_kind,
                processor_by_kind[kind]);
    total_wall += seconds_of_kind;
    total_processor += processor_by_kind[kind];
  }
  std::printf("  time               %-14s %6.1f s wall, %6.1f s processor\n", "all runs", total_wall,
              total_processor);
  std::printf("  largest workspace  %.0f MB\n", static_cast<double>(work_bytes) / 1e6);
  std::fflush(stdout);
  if (!ok) return std::nullopt;
  return CutsFigures{seconds, peak_by_kind_kb, together_kb};
}

// Renders of plans of `plan.counts` cuts through this build's engine and,
// with `against`, that engine, in alternating rounds; then the medians.
int render_many_cuts(const CutsPlan& plan, const std::string& against, int rounds, long cap_mb) {
  clipmora::testing::TempFolder root;
  const fs::path source = root / (plan.source.transport ? "source.ts" : "source.mp4");
  if (!make_source(source, 30, plan.source)) return 1;
  std::vector<Road> roads;
  roads.push_back({"this build", "", root / "this-build", root / "this-build" / "runs"});
  if (!against.empty()) {
    std::printf("the other engine: %s\n", against.c_str());
    roads.push_back({"the other engine", against, root / "against", root / "against" / "runs"});
  }
  for (Road& road : roads) {
    if (!start_road(road)) return 1;
  }
  // By count, then by road: the figures of each round.
  std::map<int, std::vector<std::vector<CutsFigures>>> figures;
  for (const int count : plan.counts) {
    figures[count].resize(roads.size());
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t turn = 0; turn < roads.size(); ++turn) {
        const std::size_t road = round % 2 == 0 ? turn : roads.size() - 1 - turn;
        std::printf("round %d of %d, ", round + 1, rounds);
        auto made = render_cuts_once(roads[road], plan, count, source, cap_mb);
        if (made) figures[count][road].push_back(std::move(*made));
      }
    }
  }
  if (rounds * static_cast<int>(roads.size()) == 1) return 0;
  std::printf("\nmedians of the rounds (render time; peak memory of the main command, of the largest group "
              "picture run and group sound run, of the runs alive at once)\n");
  for (const int count : plan.counts) {
    for (std::size_t road = 0; road < roads.size(); ++road) {
      const auto& made = figures[count][road];
      if (made.empty()) {
        std::printf("  %5d cuts  %-16s no render succeeded\n", count, roads[road].label.c_str());
        continue;
      }
      const auto median_of = [&](auto figure) {
        std::vector<double> values;
        for (const CutsFigures& one : made) values.push_back(figure(one));
        return median(values);
      };
      const auto peak_mb = [&](const std::string& kind) {
        return median_of([&](const CutsFigures& one) {
          const auto peak = one.peak_by_kind_kb.find(kind);
          return peak == one.peak_by_kind_kb.end() ? 0.0 : peak->second / 1024.0;
        });
      };
      std::printf("  %5d cuts  %-16s %7.1f s  main %5.0f MB  picture %5.0f MB  sound %5.0f MB  at once %5.0f MB "
                  "(%zu rounds)\n",
                  count, roads[road].label.c_str(), median_of([](const CutsFigures& one) { return one.seconds; }),
                  peak_mb("main command"), peak_mb("group picture"), peak_mb("group sound"),
                  median_of([](const CutsFigures& one) { return one.together_kb / 1024.0; }), made.size());
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!use_four_processors()) {
    std::fprintf(stderr, "cannot keep the benchmark on %d processors\n", kProcessors);
    return 1;
  }
  if (argc > 1 && std::string(argv[1]) == "cuts") {
    CutsPlan plan;
    long cap_mb = 6 * 1024;
    std::string against;
    int rounds = 1;
    for (int i = 2; i < argc; ++i) {
      const std::string option = argv[i];
      const bool has_value = i + 1 < argc;
      if (option == "--phone") {
        plan.source.phone_like = true;
      } else if (option == "--ts") {
        plan.source.transport = true;
      } else if (option == "--at-zero") {
        plan.at_zero = true;
      } else if (option == "--options-off") {
        plan.options_off = true;
      } else if (option == "--cap-mb" && has_value) {
        cap_mb = std::stol(argv[++i]);
      } else if (option == "--cut-ms" && has_value) {
        plan.cut_ms = std::stoi(argv[++i]);
      } else if (option == "--against" && has_value) {
        against = argv[++i];
      } else if (option == "--rounds" && has_value) {
        rounds = std::stoi(argv[++i]);
      } else if (option == "--source" && has_value &&
                 std::sscanf(argv[i + 1], "%dx%d", &plan.source.size.width, &plan.source.size.height) == 2) {
        ++i;
      } else {
        plan.counts.push_back(std::stoi(option));
      }
    }
    if (plan.counts.empty()) plan.counts = {100, 1000};
    if (plan.cut_ms < 1 || plan.cut_ms >= 30'000 || rounds < 1) {
      std::fprintf(stderr, "a cut lasts 1 to 29,999 ms, and there is one round at least\n");
      return 1;
    }
    return render_many_cuts(plan, against, rounds, cap_mb);
  }
  return compare_with_the_main_command_alone(argc > 1 ? std::stoi(argv[1]) : 2);
}
