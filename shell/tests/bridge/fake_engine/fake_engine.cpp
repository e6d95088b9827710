// A stand-in for the engine program in the bridge's tests. The bridge starts
// it like the engine (--data-dir, --config-dir, --scripts-dir, --sfx-dir),
// and it answers each request line by its method:
//   echo          answers the params
//   pid           answers its process id
//   events        writes each element of the params (a list) as an event of
//                 the request, then answers "done"
//   write         writes the params (a text) to its output as they are
//   exit          writes params.write (a text) as it is, if given, and exits
//                 at once with status 3, answering nothing
//   never         answers nothing
//   big           answers a text of as many "x" as the params say
//   hold          answers nothing until a "release" comes
//   release       answers each held request with its params, the last held
//                 first, then itself with null
//   close_input   closes its input, answers null and waits to be killed
//   stop_reading  answers null and reads nothing more, its input left open,
//                 until it is killed
//   close_output  closes its output and goes on reading its input
//   garble        writes a line that is not valid UTF-8
//   get_app_info  answers the next line of <data-dir>/app-info.jsonl, the
//                 last one again once all were answered, or
//                 {"activeRenderJobs":0} without that file; a line that is
//                 the text "never" is never answered
// Before anything else it writes the ready line
// {"ready":{"protocol":1,"version":"0.2.21"}}; when <data-dir>/close-output
// exists it then closes its output at once and goes on reading its input.
//
// It records what the tests check in <data-dir>/fake-engine-<pid>.jsonl, one
// compact JSON object a line: its start (a monotonic clock reading), its
// arguments, working folder, environment, open descriptors and parent-death
// signal, and then every request line it reads, before answering it.

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/json_value.h"
#include "json/json_record.h"
#include "json/json_wire_writer.h"
#include "platform/files.h"
#include "platform/input_lines.h"
#include "platform/pipes.h"
#include "platform/standard_streams.h"

extern char** environ;

namespace clipmora {
namespace {

class Record {
 public:
  explicit Record(const std::filesystem::path& path)
      : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {}
  void add(const char* name, JsonValue value) {
    JsonValue line = JsonValue::object();
    line[name] = std::move(value);
    (void)write_all(fd_.get(), write_wire_json(line) + "\n");
  }

 private:
  UniqueFd fd_;
};

void write_output(std::string_view bytes) { (void)write_all(kStandardOutputFd, bytes); }

void write_line(const JsonValue& line) { write_output(write_wire_json(line) + "\n"); }

void answer(std::uint64_t id, JsonValue value) { write_line(JsonValue{{"id", id}, {"ok", std::move(value)}}); }

// The descriptors open at start, each with what it refers to.
JsonValue open_descriptors() {
  JsonValue descriptors = JsonValue::object();
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return descriptors;
  while (dirent* entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || std::stoi(name) == dirfd(folder)) continue;
    std::error_code error;
    descriptors[name] = std::filesystem::read_symlink("/proc/self/fd/" + name, error).string();
  }
  closedir(folder);
  return descriptors;
}

void record_start(Record& record, int argc, char** argv, JsonValue descriptors) {
  record.add("started", std::chrono::steady_clock::now().time_since_epoch().count());
  record.add("argv", std::vector<std::string>(argv + 1, argv + argc));
  record.add("cwd", std::filesystem::current_path().string());
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  record.add("environment", environment);
  record.add("descriptors", std::move(descriptors));
  int death_signal = 0;
  prctl(PR_GET_PDEATHSIG, &death_signal);
  record.add("deathSignal", death_signal);
}

// The answers to get_app_info, one a line; the count of those given so far
// picks the next.
JsonValue app_info(const std::filesystem::path& data_dir, std::size_t& given) {
  auto text = read_file_bytes(data_dir / "app-info.jsonl");
  if (!text) return JsonValue{{"activeRenderJobs", 0}};
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text->size();) {
    const std::size_t end = std::min(text->find('\n', start), text->size());
    if (end > start) lines.push_back(text->substr(start, end - start));
    start = end + 1;
  }
  if (lines.empty()) return JsonValue{{"activeRenderJobs", 0}};
  auto reply = read_json_text<JsonValue>(lines[std::min(given++, lines.size() - 1)]);
  return reply ? *reply : JsonValue();
}

std::filesystem::path data_dir(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string_view(argv[i]) == "--data-dir") return argv[i + 1];
  }
  return ".";
}

}  // namespace
}  // namespace clipmora

int main(int argc, char** argv) {
  using namespace clipmora;
  ignore_broken_pipe_signal();
  JsonValue descriptors = open_descriptors();  // before the record's own file is open
  Record record(data_dir(argc, argv) / ("fake-engine-" + std::to_string(getpid()) + ".jsonl"));
  record_start(record, argc, argv, std::move(descriptors));
  write_line(JsonValue{{"ready", {{"protocol", 1}, {"version", "0.2.21"}}}});
  if (std::filesystem::exists(data_dir(argc, argv) / "close-output")) close(kStandardOutputFd);

  std::vector<std::pair<std::uint64_t, JsonValue>> held;
  std::size_t app_infos_given = 0;
  InputLineReader input(kStandardInputFd);
  while (auto line = input.next_line()) {
    record.add("line", *line);
    auto request = read_json_text<JsonValue>(*line);
    if (!request || !request->is_object()) continue;
    const auto id = request->value("id", std::uint64_t{0});
    const auto method = request->value("method", std::string());
    JsonValue params = request->value("params", JsonValue());
    if (method == "echo") {
      answer(id, std::move(params));
    } else if (method == "pid") {
      answer(id, getpid());
    } else if (method == "events") {
      for (auto& payload : params) write_line(JsonValue{{"event", std::move(payload)}, {"id", id}});
      answer(id, "done");
    } else if (method == "write") {
      write_output(params.get<std::string>());
    } else if (method == "exit") {
      if (params.is_object() && params.contains("write")) write_output(params["write"].get<std::string>());
      _exit(3);
    } else if (method == "big") {
      answer(id, std::string(params.get<std::size_t>(), 'x'));
    } else if (method == "hold") {
      held.emplace_back(id, std::move(params));
    } else if (method == "release") {
      for (auto entry = held.rbegin(); entry != held.rend(); ++entry) answer(entry->first, std::move(entry->second));
      held.clear();
      answer(id, nullptr);
    } else if (method == "close_input") {
      close(kStandardInputFd);
      answer(id, nullptr);
      for (;;) pause();
    } else if (method == "stop_reading") {
      answer(id, nullptr);
      for (;;) pause();
    } else if (method == "close_output") {
      close(kStandardOutputFd);
    } else if (method == "get_app_info") {
      auto info = app_info(data_dir(argc, argv), app_infos_given);
      if (info != "never") answer(id, std::move(info));
    } else if (method == "garble") {
      write_output("{\"id\":1,\"ok\":\"\xff\"}\n");
    }
  }
  return 0;
}
