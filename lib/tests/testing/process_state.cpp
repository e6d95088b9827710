/*
 * Inspects another process through Linux /proc: whether it has ended, how many threads it has,
 * whether a thread waits in write, which files its descriptors name, and its peak resident memory.
 * Each call reads the files again, so every answer is a snapshot that can change at once.
 */
#include "testing/process_state.h"

#include <sys/syscall.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/waiting.h"

namespace clipmora::testing {

bool process_has_ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_text, name, state;
  // The stat line starts with the pid, the name in parentheses and the state letter. A missing
  // file, as after reaping, fails the read and counts as ended. "Z" is a zombie waiting to be
  // reaped.
  if (!(stat >> pid_text >> name >> state)) return true;
  return state == "Z";
}

bool process_ends_within(int pid, std::chrono::milliseconds limit) {
  return eventually([pid] { return process_has_ended(pid); }, limit);
}

std::size_t thread_count(int pid) {
  std::size_t count = 0;
  std::error_code error;
  // The error-code form ends the loop when the task folder is gone, giving 0 instead of throwing.
  for (std::filesystem::directory_iterator task("/proc/" + std::to_string(pid) + "/task", error), end;
       !error && task != end; task.increment(error)) {
    ++count;
  }
  return count;
}

bool a_thread_waits_in_write(int pid) {
  std::error_code error;
  for (std::filesystem::directory_iterator task("/proc/" + std::to_string(pid) + "/task", error), end;
       !error && task != end; task.increment(error)) {
    // The number of the system call the thread waits in, "running" when none.
    std::ifstream call(task->path() / "syscall");
    std::string number;
    // The first field is the call's number in decimal, so it is compared with SYS_write as text.
    if (call >> number && number == std::to_string(SYS_write)) return true;
  }
  return false;
}

namespace {

// The files the process has open, one entry per descriptor.
std::vector<std::filesystem::path> open_files_of(int pid) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::directory_iterator open("/proc/" + std::to_string(pid) + "/fd", error), end;
       !error && open != end; open.increment(error)) {
    std::error_code unreadable;
    // An unreadable link adds an empty path, so each descriptor still gets one entry.
    files.push_back(std::filesystem::read_symlink(open->path(), unreadable));
  }
  return files;
}

}  // namespace

bool process_has_open(int pid, const std::filesystem::path& file) {
  return std::ranges::count(open_files_of(pid), file) > 0;
}

std::size_t files_open_below(int pid, const std::filesystem::path& folder) {
  // Appending "" adds a trailing separator, so "/tmp/a" does not match "/tmp/ab/file".
  const std::string prefix = (folder / "").string();
  return static_cast<std::size_t>(std::ranges::count_if(
      open_files_of(pid), [&prefix](const std::filesystem::path& file) { return file.string().starts_with(prefix); }));
}

std::size_t peak_resident_mib_of(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // A line such as "VmHWM:   204800 kB" gives 204800 kB. stoul skips the spaces and stops at the
    // unit, and 204800 / 1024 = 200 MiB, rounded down.
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) / 1024;
  }
  return 0;
}

bool reset_peak_memory(int pid) {
  // Writing 5 to clear_refs sets the peak to the present resident memory.
  std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
  clear << "5";
  clear.flush();
  // The stream's state after the flush shows whether both the open and the write succeeded.
  return static_cast<bool>(clear);
}

}  // namespace clipmora::testing
