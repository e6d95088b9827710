#include "platform/thread_pool.h"

#include <system_error>

#include "platform/spin_wait.h"

namespace clipmora {

GrowingThreadPool::~GrowingThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;  // from now on no thread retires, so the list is the destructor's alone
  }
  job_queued_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void GrowingThreadPool::submit(std::function<void()> job) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    unreserved_jobs_.fetch_add(1, std::memory_order_acq_rel);
    // Each idle thread takes one queued job; a job beyond them needs a new
    // thread. Watching threads find their job themselves; sleeping ones are woken.
    if (idle_threads_ >= jobs_.size()) {
      wake = sleeping_threads_ > 0 && jobs_.size() > idle_threads_ - sleeping_threads_;
    } else {
      try {
        threads_.emplace_back([this] { serve_jobs(); });
      } catch (const std::system_error&) {
        // No thread to be had now: the job runs when a thread becomes free.
      }
    }
  }
  if (wake) job_queued_.notify_one();
}

std::size_t GrowingThreadPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

std::size_t GrowingThreadPool::idle_thread_count() const {
  std::lock_guard lock(mutex_);
  return idle_threads_;
}

bool GrowingThreadPool::reserve_job() {
  std::size_t unreserved = unreserved_jobs_.load(std::memory_order_acquire);
  while (unreserved > 0) {
    if (unreserved_jobs_.compare_exchange_weak(unreserved, unreserved - 1, std::memory_order_acq_rel)) return true;
  }
  return false;
}

void GrowingThreadPool::retire_current_thread() {
  const auto self = std::this_thread::get_id();
  for (auto thread = threads_.begin(); thread != threads_.end(); ++thread) {
    if (thread->get_id() == self) {
      thread->detach();
      threads_.erase(thread);
      return;
    }
  }
}

void GrowingThreadPool::serve_jobs() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!reserve_job()) {
      if (stopping_) return;
      ++idle_threads_;
      const auto stop_watching = std::chrono::steady_clock::now() + kSpinBeforeSleeping;
      lock.unlock();
      bool reserved = spin_until([this] { return reserve_job(); }, stop_watching);
      lock.lock();
      // Under the lock a job queued since the last look is seen before
      // sleeping, and before retiring.
      const auto retire_at = std::chrono::steady_clock::now() + idle_thread_lifetime_;
      bool expired = false;
      while (!reserved && !(reserved = reserve_job()) && !stopping_ && !expired) {
        ++sleeping_threads_;
        expired = job_queued_.wait_until(lock, retire_at) == std::cv_status::timeout;
        --sleeping_threads_;
      }
      --idle_threads_;
      if (!reserved) {
        if (!stopping_) retire_current_thread();
        return;
      }
    }
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // the job's captures go before the thread waits again
    lock.lock();
  }
}

}  // namespace clipmora
