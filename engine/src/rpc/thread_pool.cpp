#include "rpc/thread_pool.h"

#include <system_error>

#include "rpc/spin_wait.h"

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
  queued_jobs_.store(jobs_.size(), std::memory_order_release);
  // Each idle thread takes one queued job; a job beyond them needs a new
  // thread. Watching threads find their job themselves; the others are woken.
  if (idle_threads_ >= jobs_.size()) {
    bool wake = jobs_.size() > idle_threads_ - sleeping_threads_;
    lock.unlock();
    if (wake) job_queued_.notify_one();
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

std::size_t GrowingThreadPool::idle_thread_count() const {
  std::lock_guard lock(mutex_);
  return idle_threads_;
}

void GrowingThreadPool::serve_jobs() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (jobs_.empty() && !stopping_) {
      ++idle_threads_;
      const auto stop_watching = std::chrono::steady_clock::now() + kSpinBeforeSleeping;
      while (jobs_.empty() && !stopping_) {
        if (std::chrono::steady_clock::now() < stop_watching) {
          // Another watcher may take the job first: then watch on.
          lock.unlock();
          spin_until([this] { return queued_jobs_.load(std::memory_order_acquire) > 0; }, stop_watching);
          lock.lock();
          continue;
        }
        ++sleeping_threads_;
        job_queued_.wait(lock);
        --sleeping_threads_;
      }
      --idle_threads_;
    }
    if (jobs_.empty()) return;  // stopping
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    queued_jobs_.store(jobs_.size(), std::memory_order_release);
    lock.unlock();
    job();
    job = nullptr;  // the job's captures go before the thread waits again
    lock.lock();
  }
}

}  // namespace clipmora
