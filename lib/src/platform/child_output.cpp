/*
 * Reads a child process's two pipes with poll in slices of at most 100 ms, so the deadline and the
 * stop token are checked again between waits. The child's exit is awaited the same way. Both
 * functions install a stop_callback that kills the child as soon as a stop is requested; this
 * closes its pipes or ends its wait, and the loops then report stopped. read_child_output never
 * reaps the child; wait_for_child_end does, with child.wait or wait_for.
 */
#include "platform/child_output.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/pipes.h"
#include "platform/system_error_text.h"

namespace clipmora {
namespace {

// How long one wait for output may last before the deadline and the stop
// request are looked at again.
constexpr std::chrono::milliseconds kPollSlice{100};

// Turns the time left into poll's millisecond timeout, rounding up so that 0.3 ms left waits 1 ms
// instead of returning at once. The result is 0 once the deadline has passed and never more than
// 100.
int poll_timeout_ms(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  const auto slice = std::min<std::chrono::steady_clock::duration>(left, kPollSlice);
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(slice).count());
}

}  // namespace

Result<ChildOutput> read_child_output(ChildProcess& child, const std::function<void(std::string_view)>& on_output,
                                            std::chrono::steady_clock::time_point deadline, std::stop_token stop) {
  ChildOutput result;
  UniqueFd& output = child.standard_output();
  UniqueFd& error = child.standard_error();
  // A stop kills the child at once, even while a chunk is being handed on;
  // its pipes then end and the loop notices the request.
  std::stop_callback kill_on_stop(stop, [&child] { child.kill(); });
  char buffer[64 * 1024];

  // The loop runs until both pipes have reached end-of-file and been reset; a stream that was
  // never piped counts as closed from the start.
  while (output.is_open() || error.is_open()) {
    if (stop.stop_requested()) {
      child.kill();
      result.end = ChildOutputEnd::stopped;
      return result;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      child.kill();
      result.end = ChildOutputEnd::timed_out;
      return result;
    }
    pollfd watched[2] = {{output.get(), POLLIN, 0}, {error.get(), POLLIN, 0}};  // a closed fd (-1) is skipped
    // revents that carry only POLLHUP or POLLERR also lead to a read below, which then returns 0
    // or fails and so closes that pipe.
    const int ready = ::poll(watched, 2, poll_timeout_ms(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      const std::string cause = system_error_text(errno);
      child.kill();
      return fail(cause);
    }
    if (watched[0].revents != 0) {
      auto got = read_some(output.get(), buffer, sizeof buffer);
      if (!got) {
        child.kill();
        return got.failure();
      }
      // A read of 0 bytes means end-of-file; resetting the descriptor makes poll skip it from then
      // on.
      if (*got == 0) {
        output.reset();
      } else {
        on_output(std::string_view(buffer, *got));
      }
    }
    if (watched[1].revents != 0) {
      auto got = read_some(error.get(), buffer, sizeof buffer);
      if (!got) {
        result.error_read_failure = got.error();
        error.reset();
      } else if (*got == 0) {
        error.reset();
      } else {
        result.error_text.append(buffer, *got);
      }
    }
  }
  // A stop kills the child, whose pipes then end as if it had finished.
  if (stop.stop_requested()) result.end = ChildOutputEnd::stopped;
  return result;
}

Result<ChildEnd> wait_for_child_end(ChildProcess& child, std::chrono::steady_clock::time_point deadline,
                                          std::stop_token stop) {
  std::stop_callback kill_on_stop(stop, [&child] { child.kill(); });
  for (;;) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero() || stop.stop_requested()) {
      child.kill();
      // The reap gets a fresh token that is never stopped, so this wait cannot be cut short after
      // the kill.
      if (auto reaped = child.wait(std::stop_token()); !reaped) return reaped.failure();
      return ChildEnd{stop.stop_requested() ? ChildOutputEnd::stopped : ChildOutputEnd::timed_out, {}};
    }
    auto ended = child.wait_for(
        std::chrono::ceil<std::chrono::milliseconds>(std::min<std::chrono::steady_clock::duration>(left, kPollSlice)));
    if (!ended) return ended.failure();
    if (*ended) {
      // An exit that races with a stop request is still reported as stopped, and its exit status
      // is dropped.
      if (stop.stop_requested()) return ChildEnd{ChildOutputEnd::stopped, {}};
      return ChildEnd{ChildOutputEnd::finished, **ended};
    }
  }
}

}  // namespace clipmora
