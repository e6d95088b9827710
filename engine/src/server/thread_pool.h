#pragma once

// The threads that run request tasks. A request may wait for hours (a paused
// correction, a long render), so the pool never makes a job wait for another
// to finish: a job goes to an idle thread when there is one, and to a new
// thread otherwise. Threads that finish a job wait for the next one.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace clipmora {

class GrowingThreadPool {
 public:
  GrowingThreadPool() = default;
  GrowingThreadPool(const GrowingThreadPool&) = delete;
  GrowingThreadPool& operator=(const GrowingThreadPool&) = delete;
  // Waits for the jobs that run, then ends every thread.
  ~GrowingThreadPool();

  void submit(std::function<void()> job);
  std::size_t thread_count() const;
  // Threads waiting for a job.
  std::size_t idle_thread_count() const;

 private:
  void serve_jobs();
  // Takes the right to pop one queued job, without the lock.
  bool reserve_job();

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
  std::vector<std::thread> threads_;
};

}  // namespace clipmora
