#pragma once

// The shell's client of the engine program. The bridge holds at most one
// engine process, starts it when a request comes and none can answer, gives
// every request the next number (from 1), remembers it until its answer
// comes and writes it to the engine as one line:
//   {"id":<n>,"method":<method>,"params":<params>}
// compact, with the members of every object in sorted order, and a line feed.
// The engine's reader (engine_output_reader.h) routes the events and the
// reply back; shutdown_engine stops the engine at exit and before an update.
//
// No thread waits for an answer: each request names a callback that is
// called exactly once with the outcome. request_engine itself may block (to
// start the engine, or to write the line while the engine's input is full,
// until the engine reads or is stopped), so it is called off the main
// thread. Any number of threads may make requests at once.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/engine_paths.h"
#include "bridge/engine_process.h"
#include "bridge/pending_requests.h"
#include "core/json_value.h"
#include "core/result.h"
#include "desktop/channel.h"

namespace clipmora {

class EngineBridge {
 public:
  explicit EngineBridge(EnginePaths paths);
  // Stops the engine it holds. Requests still waiting are answered by the
  // engine's reader once the engine is gone.
  ~EngineBridge();
  EngineBridge(const EngineBridge&) = delete;
  EngineBridge& operator=(const EngineBridge&) = delete;

 private:
  friend void request_engine(EngineBridge&, std::string, JsonValue, std::optional<Channel>, ReplyCallback);
  friend void shutdown_engine(EngineBridge&);
  Status register_with_running_engine(std::uint64_t id, PendingRequest& request);
  void stop_held_engine();

  const EnginePaths paths_;
  const std::shared_ptr<PendingRequests> pending_;
  std::atomic<std::uint64_t> next_id_{1};
  // Held while an engine is started or stopped and while one line is
  // written, so that one engine starts at a time and each line goes whole.
  // A write waits as long as the engine's input is full: shutdown kills the
  // engine before it takes this lock, which ends such a write.
  std::mutex write_mutex_;
  // Held briefly, taken after write_mutex_ and before the pending map's
  // lock: to change the engine slot or the shutdown mark, to register a
  // request or take every waiting one at shutdown, to kill the engine, and
  // while an engine starts, so that none starts once shutdown has begun.
  // Never held during a write.
  std::mutex engine_mutex_;
  std::optional<EngineProcess> process_;  // changed holding both locks, read holding either
  bool shutting_down_ = false;            // guarded by engine_mutex_
};

// A bridge with no engine and no waiting request, whose first request gets
// the number 1. A write to an engine that has gone fails from then on
// instead of ending the shell.
std::shared_ptr<EngineBridge> new_engine_bridge(EnginePaths paths);

// Sends the request and calls `reply` exactly once: with the engine's `ok`
// value, with its `error` text, or with one of the bridge's messages
// ("Không tìm thấy động cơ tại {}.", "Không khởi động được động cơ: {}",
// "Không gửi được lệnh tới động cơ: {}", "Động cơ đã dừng bất ngờ. ...",
// "Ứng dụng đang tắt.", ...). Events of the request go to `events`. Starts a
// new engine when none is held or the one held can no longer answer.
void request_engine(EngineBridge& bridge, std::string method, JsonValue params, std::optional<Channel> events,
                    ReplyCallback reply);

// request_engine without events, waiting for the outcome on the calling
// thread (for a caller that needs the value in its own task). Not for a
// reply callback: the engine's reader would wait for itself.
Result<JsonValue> request_engine_and_wait(EngineBridge& bridge, std::string method, JsonValue params);

// Stops the engine and fails every waiting request with "Ứng dụng đang tắt.",
// also a request whose line waits for room in the input of an engine that
// reads nothing. From then on no engine starts: later requests fail with the
// same message. The engine is killed first, so shutdown waits at most for an
// engine being started; the wait for the killed engine is bounded. Calling
// it again does nothing more.
void shutdown_engine(EngineBridge& bridge);

}  // namespace clipmora
