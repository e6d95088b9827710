#pragma once

// Helpers of the bridge's tests: the folders of an engine started by the
// bridge (by default the stand-in program of fake_engine/), what each
// stand-in recorded, and a log of the answers and events that requests
// received, in the order they came.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/engine_bridge.h"
#include "desktop/channel.h"
#include "support/fake_engine_records.h"
#include "testing/temp_folder.h"
#include "testing/waiting.h"

namespace clipmora::testing {

// How a request answers once its engine has stopped.
inline const std::string kStopped = "error Động cơ đã dừng bất ngờ. Lệnh tiếp theo sẽ tự khởi động lại động cơ.";

class EngineFolders {
 public:
  // data, config, engine/scripts and engine/sfx under a fresh temporary
  // folder; the engine program is the stand-in.
  EngineFolders();

  TempFolder root;
  EnginePaths paths;

  // The records of the stand-ins started so far, in the order they started.
  std::vector<FakeEngineRecord> engine_records() const;
};

// The answers and events of requests, in the order they arrived, from any
// thread. An answer reads "ok <value as compact JSON>" or "error <message>".
class RequestLog : public ChannelSink, public std::enable_shared_from_this<RequestLog> {
 public:
  struct Entry {
    std::string request;                    // the name the test gave the request
    std::optional<std::uint32_t> channel;   // set for an event
    std::string text;                       // the answer, or the event as compact JSON
    std::chrono::steady_clock::time_point time;
  };

  // Logs each answer given to it as an answer of `request`.
  ReplyCallback answer_to(std::string request);
  // A channel whose events this log records.
  Channel channel(std::uint32_t id);
  Status send_to_channel(std::uint32_t id, std::string json_text) override;

  // The first answer of `request`, waiting for it at most kPatience;
  // "no answer" when none came.
  std::string answer(const std::string& request);
  // Waits until `count` answers have come in all; false past the deadline.
  bool wait_for_answers(std::size_t count, std::chrono::milliseconds deadline = kPatience);
  // How many answers `request` has received (exactly one is right).
  std::size_t answer_count(const std::string& request) const;
  std::vector<Entry> entries() const;

 private:
  void add(Entry entry);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
};

std::string ok_text(const JsonValue& value);
std::string error_text(std::string_view message);

// Puts a request among the waiting ones, as if it had been written to an
// engine that answers.
void add_waiting_request(PendingRequests& pending, std::uint64_t id, PendingRequest request);

// The process id the engine answers to "pid" through the bridge; 0 when no
// answer came.
int engine_pid(EngineBridge& bridge);

// The number of entries of /proc/self/<folder> ("fd", "task").
std::size_t count_entries_of_this_process(const char* folder);

}  // namespace clipmora::testing
