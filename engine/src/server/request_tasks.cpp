#include "server/request_tasks.h"

namespace clipmora {

bool RequestTask::claim_reply() {
  State expected = running;
  return state_.compare_exchange_strong(expected, replying);
}

void RequestTask::cancel() {
  State expected = running;
  if (state_.compare_exchange_strong(expected, cancelled)) stop_.request_stop();
}

void RequestTaskSet::start(GrowingThreadPool& pool, std::function<void(RequestTask&)> body) {
  std::list<RequestTask>::iterator task;
  {
    std::lock_guard lock(mutex_);
    task = tasks_.emplace(tasks_.end());
  }
  pool.submit([this, task, body = std::move(body)]() mutable {
    body(*task);
    body = nullptr;  // what the task holds goes before it counts as ended
    // Notified under the lock: the set may be gone as soon as a waiter sees it empty.
    std::lock_guard lock(mutex_);
    tasks_.erase(task);
    task_ended_.notify_all();
  });
}

void RequestTaskSet::cancel_all() {
  std::lock_guard lock(mutex_);
  for (auto& task : tasks_) task.cancel();
}

void RequestTaskSet::wait_until_all_ended() {
  std::unique_lock lock(mutex_);
  task_ended_.wait(lock, [this] { return tasks_.empty(); });
}

}  // namespace clipmora
