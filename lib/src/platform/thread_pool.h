#pragma once

// The threads that run request tasks. A request may wait for hours (a paused
// correction, a long render), so the pool never makes a job wait for another
// to finish: a job goes to an idle thread when there is one, and to a new
// thread otherwise. Threads that finish a job wait for the next one, and a
// thread that has waited kIdleThreadLifetime without one ends, so a burst of
// requests costs threads only while it lasts.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace clipmora {

inline constexpr std::chrono::milliseconds kIdleThreadLifetime{1000};

class GrowingThreadPool {
 public:
  explicit GrowingThreadPool(std::chrono::milliseconds idle_thread_lifetime = kIdleThreadLifetime)
      : idle_thread_lifetime_(idle_thread_lifetime) {}
  GrowingThreadPool(const GrowingThreadPool&) = delete;
  GrowingThreadPool& operator=(const GrowingThreadPool&) = delete;
  // Waits for the jobs that run, then ends every thread.
  ~GrowingThreadPool();

  void submit(std::function<void()> job);
  // Threads that have not ended.
  std::size_t thread_count() const;
  // Threads waiting for a job.
  std::size_t idle_thread_count() const;

 private:
  void serve_jobs();
  // Takes the right to pop one queued job, without the lock.
  bool reserve_job();
  // Under the lock: the calling thread leaves the pool, detached; after
  // unlocking it touches nothing of the pool again.
  void retire_current_thread();

  mutable std::mutex mutex_;
  std::condition_variable job_queued_;
  std::deque<std::function<void()>> jobs_;
  // Queued jobs no thread has reserved yet. A thread pops a job only after
  // reserving one, so idle threads that watch for work contend on this
  // counter instead of on the lock.
  std::atomic<std::size_t> unreserved_jobs_{0};
  std::size_t idle_threads_ = 0;  // waiting for a job, watching or asleep
  std::size_t sleeping_threads_ = 0;
  bool stopping_ = false;
  const std::chrono::milliseconds idle_thread_lifetime_;
  std::list<std::thread> threads_;
};

}  // namespace clipmora
