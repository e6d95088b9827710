#pragma once

// Looking at a process from outside, for tests of what a child process
// leaves behind.

#include <chrono>
#include <cstddef>
#include <filesystem>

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

// True while one of the process's descriptors is open on `file`.
bool process_has_open(int pid, const std::filesystem::path& file);

// How many of the process's descriptors are open on files below `folder`
// (a canonical path).
std::size_t files_open_below(int pid, const std::filesystem::path& folder);

// The most resident memory the process has held, in MiB (the kernel's
// VmHWM): since it started, or since reset_peak_memory. 0 when the process
// cannot be looked at.
std::size_t peak_resident_mib_of(int pid);

// Starts the process's peak over from the memory it holds now; false when
// the kernel refused.
bool reset_peak_memory(int pid);

}  // namespace clipmora::testing
