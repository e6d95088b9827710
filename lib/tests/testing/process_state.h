#pragma once

// Looking at a process from outside, for tests of what a child process
// leaves behind.

#include <chrono>
#include <cstddef>

namespace clipmora::testing {

// True once the process is gone or only waits to be reaped.
bool process_has_ended(int pid);

// Waits at most `limit` for the process to end (true when it did).
bool process_ends_within(int pid, std::chrono::milliseconds limit);

// The number of the process's threads; 0 once it is gone.
std::size_t thread_count(int pid);

// True while one of the process's threads waits in the write system call,
// such as a write to a pipe that is full.
bool a_thread_waits_in_write(int pid);

}  // namespace clipmora::testing
