/*
 * Queues scripts from any thread under one mutex and hands them to the main thread in order. Only
 * a post onto an empty queue calls the wake, so that one wake covers every script added before
 * drain() swaps the queue out. drain() checks the whole batch against the document shown at the
 * swap.
 */
#include "gtk/page_messenger.h"

namespace clipmora {

namespace {

// The empty text names no document: it is what `shown` holds before any
// document has started.
bool is_shown(const std::string& shown, std::string_view page) { return !shown.empty() && page == shown; }

}  // namespace

void PageMessenger::show_document(std::string page) {
  std::lock_guard lock(mutex_);
  shown_ = std::move(page);
}

bool PageMessenger::shows(std::string_view page) const {
  std::lock_guard lock(mutex_);
  return is_shown(shown_, page);
}

Status PageMessenger::post(std::string page, std::string script) {
  bool first_of_batch = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return fail("Giao diện đã đóng.");
    // Later posts join the batch that the pending drain() will take, with no further wake.
    first_of_batch = queued_.empty();
    queued_.push_back({std::move(page), std::move(script)});
  }
  if (first_of_batch) wake_();
  return {};
}

void PageMessenger::drain(const std::function<void(const std::string&)>& run) {
  std::deque<Delivery> batch;
  std::string shown;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    // The swap and the copy of shown_ are taken under one lock. The scripts run outside it, so a
    // script that posts again cannot deadlock.
    batch.swap(queued_);
    shown = shown_;
  }
  for (const auto& delivery : batch) {
    if (is_shown(shown, delivery.page)) run(delivery.script);
  }
}

void PageMessenger::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  queued_.clear();
}

}  // namespace clipmora
