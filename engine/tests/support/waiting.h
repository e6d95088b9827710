#pragma once

// Waiting in tests: every wait has a deadline, so a test fails instead of
// hanging when what it waits for never happens.

#include <chrono>
#include <thread>

namespace clipmora::testing {

// Checks `condition` every few milliseconds until it holds (true) or the
// deadline has passed (false).
template <class Condition>
bool eventually(Condition&& condition, std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace clipmora::testing
