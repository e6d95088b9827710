#pragma once

// Waiting in tests: every wait has a deadline, so a test fails instead of
// hanging when what it waits for never happens.

#include <chrono>
#include <future>
#include <thread>

namespace clipmora::testing {

// How long a test waits for what must happen before it calls it lost: far
// beyond what a sanitized build needs on a machine busy with other work, so
// that only a hang ever reaches it. A wait whose length is what the test is
// about (a time limit of the code under test) says so and keeps its own.
inline constexpr std::chrono::milliseconds kPatience = std::chrono::minutes(2);

// Checks `condition` every few milliseconds until it holds (true) or the
// deadline has passed (false).
template <class Condition>
bool eventually(Condition&& condition, std::chrono::milliseconds deadline = kPatience) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Waits at most `deadline` for work running on another thread (true when it
// ended in time); past it, calls `end_work`, which must make the work end,
// and waits for that.
template <class T, class EndWork>
bool await_in_time(std::future<T>& work, std::chrono::milliseconds deadline, EndWork&& end_work) {
  if (work.wait_for(deadline) == std::future_status::ready) return true;
  end_work();
  work.wait();
  return false;
}

}  // namespace clipmora::testing
