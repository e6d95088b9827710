/*
 * Builds the folders an engine is started in, and collects the answers and channel events of
 * requests as text entries under one mutex. Answers reach the log through the callbacks answer_to
 * makes, and events through Channel objects that call send_to_channel. Both paths go through add,
 * which wakes any thread blocked in answer or wait_for_answers. A RequestLog must be owned by a
 * shared_ptr, since answer_to and channel call shared_from_this and weak_from_this. The free
 * functions register waiting requests, ask the engine for its pid and count /proc entries.
 */
#include "bridge/support/bridge_test_support.h"

#include <filesystem>

#include "json/json_wire_writer.h"
#include "testing/test_paths.h"

namespace clipmora::testing {

EngineFolders::EngineFolders() {
  paths.engine_executable = CLIPMORA_FAKE_ENGINE_PATH;
  paths.data_dir = root / "data";
  paths.config_dir = root / "config";
  paths.scripts_dir = root / "engine" / "scripts";
  paths.sfx_dir = root / "engine" / "sfx";
  for (const auto& folder : {paths.data_dir, paths.config_dir, paths.scripts_dir, paths.sfx_dir}) {
    std::filesystem::create_directories(folder);
  }
}

std::vector<FakeEngineRecord> EngineFolders::engine_records() const { return read_fake_engine_records(paths.data_dir); }

ReplyCallback RequestLog::answer_to(std::string request) {
  // The callback holds a strong reference, so the log stays alive while the bridge still holds the
  // callback. A success becomes "ok <compact JSON>" and a failure "error <message>".
  return [log = shared_from_this(), request = std::move(request)](Result<JsonValue> outcome) {
    log->add(Entry{request, std::nullopt, outcome ? ok_text(*outcome) : error_text(outcome.error()),
                   std::chrono::steady_clock::now()});
  };
}

// The channel keeps only a weak reference, so it does not keep the log alive.
Channel RequestLog::channel(std::uint32_t id) { return Channel(id, weak_from_this()); }

Status RequestLog::send_to_channel(std::uint32_t id, std::string json_text) {
  add(Entry{"", id, std::move(json_text), std::chrono::steady_clock::now()});
  return {};
}

void RequestLog::add(Entry entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
  changed_.notify_all();
}

std::string RequestLog::answer(const std::string& request) {
  std::unique_lock lock(mutex_);
  std::string found = "no answer";
  // Rechecks on every notify until an answer entry (not an event) of this request appears, and
  // takes the first such entry. If kPatience passes first, the result stays "no answer".
  changed_.wait_for(lock, kPatience, [&] {
    for (const auto& entry : entries_) {
      if (!entry.channel && entry.request == request) {
        found = entry.text;
        return true;
      }
    }
    return false;
  });
  return found;
}

bool RequestLog::wait_for_answers(std::size_t count, std::chrono::milliseconds deadline) {
  std::unique_lock lock(mutex_);
  // Counts answers only, never events. For example, two requests with three events each reach a
  // count of 2 once both have answered.
  return changed_.wait_for(lock, deadline, [&] {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                  [](const Entry& entry) { return !entry.channel; })) >= count;
  });
}

std::size_t RequestLog::answer_count(const std::string& request) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
    return !entry.channel && entry.request == request;
  }));
}

std::vector<RequestLog::Entry> RequestLog::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::string ok_text(const JsonValue& value) { return "ok " + write_wire_json(value); }

std::string error_text(std::string_view message) { return "error " + std::string(message); }

void add_waiting_request(PendingRequests& pending, std::uint64_t id, PendingRequest request) {
  std::lock_guard lock(pending.mutex);
  // try_emplace leaves an existing entry untouched, so for a duplicate id the first request stays
  // registered.
  pending.entries.try_emplace(id, std::move(request));
}

int engine_pid(EngineBridge& bridge) {
  auto log = std::make_shared<RequestLog>();
  request_engine(bridge, "pid", nullptr, std::nullopt, log->answer_to("pid"));
  const std::string answer = log->answer("pid");
  // An error, or the "no answer" text, gives 0 instead of being parsed.
  if (!answer.starts_with("ok ")) return 0;
  // substr(3) drops "ok ", leaving the number as JSON text; for example, "ok 4211" gives 4211.
  return std::stoi(answer.substr(3));
}

std::size_t count_entries_of_this_process(const char* folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(std::string("/proc/self/") + folder)) {
    ++count;
  }
  return count;
}

}  // namespace clipmora::testing
