#include "rpc/thread_pool.h"

#include <system_error>

namespace clipmora {

GrowingThreadPool::~GrowingThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  job_queued_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void GrowingThreadPool::submit(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  jobs_.push_back(std::move(job));
  // Each idle thread takes one queued job; a job beyond them needs a thread.
  if (idle_threads_ >= jobs_.size()) {
    lock.unlock();
    job_queued_.notify_one();
    return;
  }
  try {
    threads_.emplace_back([this] { serve_jobs(); });
  } catch (const std::system_error&) {
    // No thread to be had now: the job runs when a thread becomes free.
  }
}

std::size_t GrowingThreadPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void GrowingThreadPool::serve_jobs() {
  std::unique_lock lock(mutex_);
  for (;;) {
    while (jobs_.empty() && !stopping_) {
      ++idle_threads_;
      job_queued_.wait(lock);
      --idle_threads_;
    }
    if (jobs_.empty()) return;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // the job's captures go before the thread waits again
    lock.lock();
  }
}

}  // namespace clipmora
