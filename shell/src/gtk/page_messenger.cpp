#include "gtk/page_messenger.h"

namespace clipmora {

Status PageMessenger::post(std::string script) {
  bool first_of_batch = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return fail("Giao diện đã đóng.");
    first_of_batch = queued_.empty();
    queued_.push_back(std::move(script));
  }
  if (first_of_batch) wake_();
  return {};
}

void PageMessenger::drain(const std::function<void(const std::string&)>& run) {
  std::deque<std::string> batch;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    batch.swap(queued_);
  }
  for (const auto& script : batch) run(script);
}

void PageMessenger::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  queued_.clear();
}

}  // namespace clipmora
