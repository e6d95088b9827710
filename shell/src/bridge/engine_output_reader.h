#pragma once

// The reader of one engine's output: it takes the engine's lines one by one
// until the output ends, checks the ready line's protocol, passes each event
// to the channel of its request and completes each request with its reply.
// When the output ends (or a line is not valid UTF-8, or reading fails) the
// engine counts as lost: the reader marks that first and then fails every
// waiting request, so a request made after that failure starts a new engine.
//
// The reader runs on a thread of its own and holds a share of everything it
// touches (the pending map, its own state, the output pipe), so it never
// reaches freed memory, however long it outlives the bridge.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "bridge/pending_requests.h"
#include "core/result.h"
#include "platform/unique_fd.h"

namespace clipmora {

// The engine protocol this shell speaks.
inline constexpr std::uint64_t kEngineProtocol = 1;
// What a request waiting on an engine whose output has ended is answered.
inline constexpr std::string_view kEngineStoppedText =
    "Động cơ đã dừng bất ngờ. Lệnh tiếp theo sẽ tự khởi động lại động cơ.";

// What the bridge sees of a running reader.
class EngineReaderState {
 public:
  // True once the engine's output has ended: the engine can no longer answer.
  bool output_ended() const { return output_ended_.load(); }
  void mark_output_ended() { output_ended_.store(true); }

  // True once the reader has failed the waiting requests and let go of the
  // pending map and the pipe; after that it touches nothing of the bridge.
  bool wait_until_finished(std::chrono::steady_clock::time_point deadline);
  void mark_finished();

 private:
  std::atomic<bool> output_ended_{false};
  std::mutex mutex_;
  std::condition_variable finished_changed_;
  bool finished_ = false;
};

// Adds the request to the waiting ones unless the reader's engine output
// has ended (false: the request stays with the caller). The end is looked
// at under the pending map's lock, which the reader takes after marking the
// end to fail every waiting request: a request is either failed with those
// or refused here, never left waiting on an engine that cannot answer.
bool add_request_unless_output_ended(PendingRequests& pending, const EngineReaderState& reader, std::uint64_t id,
                                     PendingRequest& request);

// Routes one line of the engine's output (without its line end). Answers
// false when the line is not valid UTF-8, which ends the output; every other
// line is routed or ignored.
bool route_engine_line(PendingRequests& pending, std::string_view line);

// Reads the output until it ends, then marks the engine lost, fails every
// waiting request with "Động cơ đã dừng bất ngờ. Lệnh tiếp theo sẽ tự khởi
// động lại động cơ." and closes the pipe.
void read_engine_output(UniqueFd output, PendingRequests& pending, EngineReaderState& state);

// Starts read_engine_output on a thread of its own, which lets go of the
// pending map and then marks itself finished. Fails with "Không khởi động
// được động cơ: " and the system's text when no thread can be made.
Result<std::shared_ptr<EngineReaderState>> spawn_engine_reader(UniqueFd output,
                                                               std::shared_ptr<PendingRequests> pending);

}  // namespace clipmora
