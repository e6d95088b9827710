#pragma once

// Replies of a fake AI provider held back until the test lets them go, one
// by one, so that a test can act while a model call is in flight.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

#include "support/fake_ai_provider.h"

namespace clipmora::testing {

class HeldReplies {
 public:
  // The responder: the n-th request waits for the n-th release (at most
  // 20 s), then gets `reply(request, n)` (n counted from 0).
  FakeAiProvider::Responder responder(std::function<ScriptedReply(const RecordedRequest&, std::size_t)> reply);
  void release();
  // Lets every reply go, so that the fake can close.
  void release_all();

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::size_t arrived_ = 0;
  std::size_t releases_ = 0;
};

}  // namespace clipmora::testing
