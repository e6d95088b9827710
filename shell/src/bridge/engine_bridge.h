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
// No thread waits for an answer, nor for its turn to be written: each
// request names a callback that is called exactly once with the outcome, and
// request_engine only queues the request's line and returns, also while the
// engine reads nothing (hung, or stopped by a signal). One writer thread of
// the bridge takes the queue in order: it starts the engine when needed and
// writes each line whole before the next, so the lines reach the engine in
// the order the requests came. However many requests wait, the bridge holds
// that one thread, a reader thread per engine and their queued lines.
// Any number of threads may make requests at once, the main thread included.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "bridge/engine_paths.h"
#include "bridge/engine_process.h"
#include "bridge/pending_requests.h"
#include "core/json_value.h"
#include "core/result.h"
#include "desktop/channel.h"

namespace clipmora {

class EngineBridge {
 public:
  EngineBridge(EnginePaths paths, EngineStarter start_engine);
  // Stops the writer and the engine it holds. Requests still waiting for
  // the engine are answered by its reader once the engine is gone; lines not
  // written yet fail with "Động cơ không trả kết quả.".
  ~EngineBridge();
  EngineBridge(const EngineBridge&) = delete;
  EngineBridge& operator=(const EngineBridge&) = delete;

 private:
  friend void request_engine(EngineBridge&, std::string, JsonValue, std::optional<Channel>, ReplyCallback);
  friend void shutdown_engine(EngineBridge&);

  // A request whose line waits for its turn to be written.
  struct QueuedRequest {
    std::uint64_t id;
    std::string line;
    PendingRequest request;
  };

  Status start_writer();
  void write_queued_lines();
  void write_request(QueuedRequest& next);
  Status register_with_running_engine(std::uint64_t id, PendingRequest& request);
  void stop_held_engine();
  void begin_stopping();
  void finish_stopping();

  const EnginePaths paths_;
  const EngineStarter start_engine_;
  const std::shared_ptr<PendingRequests> pending_;
  std::atomic<std::uint64_t> next_id_{1};

  // Held briefly, before engine_mutex_: to queue a line or take the next
  // one, to start the writer and to stop.
  std::mutex queue_mutex_;
  std::condition_variable line_queued_;
  std::deque<QueuedRequest> queue_;
  std::thread writer_;  // started by the first request
  // Held briefly, before the pending map's lock and never during a write:
  // to change the engine slot, to register a request with the engine, to
  // kill the engine and while an engine starts, so that none starts once
  // stopping has begun.
  std::mutex engine_mutex_;
  // Changed by the writer holding engine_mutex_, and by a stop once the
  // writer has ended; the writer reads it without the lock.
  std::optional<EngineProcess> process_;
  // Set holding queue_mutex_ and engine_mutex_, read holding either: no line
  // is queued or written and no engine starts from then on.
  bool stopping_ = false;
  std::mutex stop_mutex_;  // one stop at a time
};

// A bridge with no engine and no waiting request, whose first request gets
// the number 1; it starts its engines with `start_engine`. A write to an
// engine that has gone fails from then on instead of ending the shell.
std::shared_ptr<EngineBridge> new_engine_bridge(EnginePaths paths, EngineStarter start_engine = start_engine_process);

// Queues the request and calls `reply` exactly once: with the engine's `ok`
// value, with its `error` text, or with one of the bridge's messages
// ("Không tìm thấy động cơ tại {}.", "Không khởi động được động cơ: {}",
// "Không gửi được lệnh tới động cơ: {}", "Động cơ đã dừng bất ngờ. ...",
// "Ứng dụng đang tắt.", ...). Events of the request go to `events`. Its line
// goes to the engine held when its turn comes, or to a new engine when none
// is held or the one held can no longer answer; a request whose engine's
// output ends as it is registered fails at once with "Động cơ đã dừng bất
// ngờ. ...". Returns without waiting for the engine; `reply` is called on
// the reader's or the writer's thread, or on this one when the bridge has
// stopped.
void request_engine(EngineBridge& bridge, std::string method, JsonValue params, std::optional<Channel> events,
                    ReplyCallback reply);

// request_engine without events, waiting for the outcome on the calling
// thread (for a caller that needs the value in its own task). Not for a
// reply callback: the engine's reader or the bridge's writer would wait for
// itself.
Result<JsonValue> request_engine_and_wait(EngineBridge& bridge, std::string method, JsonValue params);

// Stops the engine and fails every request with "Ứng dụng đang tắt.": those
// waiting for the engine's answer and those whose lines wait for their turn,
// also behind a line that waits for room in the input of an engine that
// reads nothing. From then on no engine starts: later requests fail with the
// same message. The engine is killed first, so shutdown waits at most for an
// engine being started or stopped; the wait for the killed engine is
// bounded. Calling it again does nothing more.
void shutdown_engine(EngineBridge& bridge);

}  // namespace clipmora
