#pragma once

// Running part of a test in a child process of its own, where it may change
// what holds for the whole process (resource limits, capabilities, mounts)
// without touching the test program. The child is forked, so it sees the
// test's objects as they are at that moment.

#include <functional>
#include <optional>

namespace clipmora::testing {

// The exit status of a forked child that runs `body` and exits with its
// answer; none when the child ends by a signal or does not end within 30
// seconds (it is killed then).
std::optional<int> exit_status_in_forked_child(const std::function<int()>& body);

}  // namespace clipmora::testing
