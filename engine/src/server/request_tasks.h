#pragma once

// The set of running request tasks, through which they are all cancelled and
// awaited when the engine's input ends.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>

#include "platform/thread_pool.h"

namespace clipmora {

// One running request: its cancellation, and the decision between its reply
// and its cancellation, whichever comes first.
class RequestTask {
 public:
  std::stop_token stop_token() const { return stop_.get_token(); }
  // True when the task may queue its reply: it has not been cancelled, and
  // from now on it cannot be.
  bool claim_reply();
  // Cancels the task unless its reply has been claimed.
  void cancel();

 private:
  enum State { running, replying, cancelled };
  std::atomic<State> state_{running};
  std::stop_source stop_;
};

class RequestTaskSet {
 public:
  // Runs `body` as a new task on the pool.
  void start(GrowingThreadPool& pool, std::function<void(RequestTask&)> body);
  void cancel_all();
  // Waits until every task started so far has ended.
  void wait_until_all_ended();

 private:
  std::mutex mutex_;
  std::condition_variable task_ended_;
  std::list<RequestTask> tasks_;
};

}  // namespace clipmora
