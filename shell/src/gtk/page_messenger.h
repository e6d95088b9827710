#pragma once

// The one ordered road from any thread to the page: command answers and
// channel messages are queued here, each with the token of the document it
// is meant for, in the order they are given, and the main thread runs them
// in the web view in that order. So a request's progress messages always
// reach the page before its answer. Only the document shown is answered:
// once another document has started (a reload, the step from the loading
// page to the interface), what was queued for the one before is dropped,
// never run in its successor. Once the page is gone (its window closed, the
// event loop ended) every later post fails with "Giao diện đã đóng." and
// nothing queued is run.

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/result.h"

namespace clipmora {

class PageMessenger {
 public:
  // `wake` asks the main thread to call drain() soon; it is called from the
  // posting thread, once for every batch of queued scripts.
  explicit PageMessenger(std::function<void()> wake) : wake_(std::move(wake)) {}

  // Main thread: the document of token `page` has started and is the one
  // shown from now on, in place of any before it.
  void show_document(std::string page);
  // True when `page` is the token of the document shown; never for the
  // empty text, nor before any document has started.
  bool shows(std::string_view page) const;

  // Queues a delivery script for the document of token `page`; any thread.
  Status post(std::string page, std::string script);
  // Main thread: hands every queued script of the document shown, oldest
  // first, to `run`; the scripts of any other document are dropped.
  void drain(const std::function<void(const std::string&)>& run);
  // Main thread: the page is gone; queued scripts are dropped.
  void close();

 private:
  struct Delivery {
    std::string page;
    std::string script;
  };

  std::function<void()> wake_;
  mutable std::mutex mutex_;
  std::deque<Delivery> queued_;
  std::string shown_;  // empty until a document has started
  bool closed_ = false;
};

}  // namespace clipmora
