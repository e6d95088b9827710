#pragma once

// The one ordered road from any thread to the page: command answers and
// channel messages are queued here, in the order they are given, and the
// main thread runs them in the web view in that order. So a request's
// progress messages always reach the page before its answer. Once the page
// is gone (its window closed, the event loop ended) every later post fails
// with "Giao diện đã đóng." and nothing queued is run.

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "core/result.h"

namespace clipmora {

class PageMessenger {
 public:
  // `wake` asks the main thread to call drain() soon; it is called from the
  // posting thread, once for every batch of queued scripts.
  explicit PageMessenger(std::function<void()> wake) : wake_(std::move(wake)) {}

  // Queues a delivery script; any thread.
  Status post(std::string script);
  // Main thread: hands every queued script, oldest first, to `run`.
  void drain(const std::function<void(const std::string&)>& run);
  // Main thread: the page is gone; queued scripts are dropped.
  void close();

 private:
  std::function<void()> wake_;
  std::mutex mutex_;
  std::deque<std::string> queued_;
  bool closed_ = false;
};

}  // namespace clipmora
