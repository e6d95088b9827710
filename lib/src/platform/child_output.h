#pragma once

// Reading what a child process writes. Its standard output and standard
// error are read at the same time, so that neither pipe can fill up and
// stall the child, and the reading is bounded: it ends at a deadline or when
// a stop is requested, killing the child.

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/process.h"

namespace clipmora {

enum class ChildOutputEnd {
  finished,   // both pipes reached their end (or the child exited)
  timed_out,  // the deadline passed first; the child was killed
  stopped,    // a stop was requested first; the child was killed
};

struct ChildOutput {
  ChildOutputEnd end = ChildOutputEnd::finished;
  std::string error_text;  // everything read from standard error
  // The operating system's error text when reading standard error failed;
  // `error_text` is then incomplete.
  std::optional<std::string> error_read_failure;
};

// Reads the child's piped standard output, handing each chunk to
// `on_output`, and its piped standard error into the result (a stream that
// is not piped counts as ended). A failed read of standard error ends only
// that stream. A failed read of standard output fails the call with the
// operating system's error text, and kills the child. The child is not
// waited for.
Result<ChildOutput> read_child_output(ChildProcess& child, const std::function<void(std::string_view)>& on_output,
                                            std::chrono::steady_clock::time_point deadline, std::stop_token stop);

struct ChildEnd {
  ChildOutputEnd end = ChildOutputEnd::finished;
  ProcessExit exit;  // how the child ended, when `end` is `finished`
};

// Waits for the child to exit, at most until the deadline: past it, or on a
// stop request, the child is killed and reaped. Fails with the operating
// system's error text.
Result<ChildEnd> wait_for_child_end(ChildProcess& child, std::chrono::steady_clock::time_point deadline,
                                          std::stop_token stop);

}  // namespace clipmora
