#pragma once

// The requests that wait for the engine's answer, shared between the bridge
// and the reader of every engine it started. Every request is answered
// exactly once: with the engine's reply, by a failure of all waiting
// requests, by the bridge when it could not be sent, or, when it is dropped
// while it still waits, with "Động cơ không trả kết quả.".
//
// Answers are never given while the map's lock is held, so a requester may
// call the bridge again from its callback. Events are sent through a
// request's channel while the lock is held, so none reaches the page after
// the request's answer.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/json_value.h"
#include "core/result.h"
#include "desktop/channel.h"

namespace clipmora {

// Receives the outcome of one request: the engine's `ok` value or one
// message. It is called from whichever thread answers: the reader of the
// engine, the bridge's writer, the requesting thread, or the thread failing
// every request.
using ReplyCallback = std::function<void(Result<JsonValue>)>;

class PendingRequest {
 public:
  PendingRequest(ReplyCallback reply, std::optional<Channel> events)
      : reply_(std::move(reply)), events_(std::move(events)) {}
  PendingRequest(PendingRequest&& other) noexcept
      : reply_(std::exchange(other.reply_, nullptr)), events_(std::move(other.events_)) {}
  PendingRequest& operator=(PendingRequest&&) = delete;
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;
  // A request dropped without an answer fails with "Động cơ không trả kết quả.".
  ~PendingRequest();

  // Where the request's progress events go; none for a caller without a channel.
  const std::optional<Channel>& events() const { return events_; }
  // Gives the outcome to the requester; a second answer is ignored.
  void answer(Result<JsonValue> outcome);

 private:
  ReplyCallback reply_;
  std::optional<Channel> events_;
};

// Requests enter the map through add_request_unless_output_ended
// (engine_output_reader.h): only while their engine's output lasts.
struct PendingRequests {
  std::mutex mutex;
  std::unordered_map<std::uint64_t, PendingRequest> entries;
};

// The request of `id`, taken out of the map; none when it is not there.
std::optional<PendingRequest> take_pending_request(PendingRequests& pending, std::uint64_t id);
// Every waiting request, taken out of the map, which is left empty.
std::vector<PendingRequest> take_all_pending_requests(PendingRequests& pending);

void fail_requests(std::vector<PendingRequest>& requests, const std::string& message);
// Answers every waiting request with `message` and empties the map.
void fail_pending_requests(PendingRequests& pending, const std::string& message);

}  // namespace clipmora
