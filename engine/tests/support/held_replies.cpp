/*
 * Holds each fake provider reply until the test releases it, with arrival numbers and a release
 * count under one mutex deciding which waiting request may go.
 */
#include "support/held_replies.h"
#include "testing/waiting.h"

#include <chrono>
#include <limits>
#include <utility>

namespace clipmora::testing {

FakeAiProvider::Responder HeldReplies::responder(
    std::function<ScriptedReply(const RecordedRequest&, std::size_t)> reply) {
  return [this, reply = std::move(reply)](const RecordedRequest& request) {
    std::unique_lock lock(mutex_);
    const std::size_t number = arrived_++;
    // If the wait times out, the reply goes anyway; the lambda holds this, so the object must
    // outlive the responder.
    released_.wait_for(lock, kPatience, [&] { return releases_ > number; });
    lock.unlock();
    return reply(request, number);
  };
}

void HeldReplies::release() {
  {
    std::lock_guard lock(mutex_);
    ++releases_;
  }
  released_.notify_all();
}

void HeldReplies::release_all() {
  {
    std::lock_guard lock(mutex_);
    releases_ = std::numeric_limits<std::size_t>::max();
  }
  released_.notify_all();
}

}  // namespace clipmora::testing
