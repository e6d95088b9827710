/*
 * Runs a program as a child with all three standard streams piped. Output is read on the caller's
 * thread: poll fills pending_output_, and whole lines are cut from it. Standard error is drained
 * all the time by a background thread into a shared ErrorText, so the child never blocks on a full
 * pipe. Tests can read that text or wait on its condition variable. The destructor kills the child
 * and then joins that thread.
 */
#include "support/engine_process.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <stdexcept>

#include "platform/pipes.h"
#include "platform/standard_streams.h"
#include "support/test_update_server.h"
#include "testing/test_paths.h"

namespace clipmora::testing {

EngineProcess EngineProcess::start(const std::vector<std::string>& arguments) {
  return start_program(CLIPMORA_ENGINE_PATH, arguments);
}

EngineProcess EngineProcess::start_program(const std::string& program, const std::vector<std::string>& arguments) {
  ignore_broken_pipe_signal();  // a write to an engine that has gone must not end the test
  ProcessCommand command;
  command.program = program;
  command.arguments = arguments;
  command.standard_input = StdioMode::pipe;
  command.standard_output = StdioMode::pipe;
  command.standard_error = StdioMode::pipe;
  auto child = start_process(command);
  if (!child) throw std::runtime_error(program + " did not start: " + child.error());
  return EngineProcess(std::move(child).value());
}

std::vector<std::string> EngineProcess::folder_arguments(const std::filesystem::path& root) {
  return {"--data-dir", (root / "data").string(), "--config-dir", (root / "config").string(),
          "--scripts-dir", (root / "scripts").string(), "--sfx-dir", (root / "sfx").string()};
}

EngineProcess EngineProcess::start_in(const std::filesystem::path& root) {
  // Without settings of the test's own, the engine's update server is a
  // closed port of loopback: no test reaches a real server.
  if (!std::filesystem::exists(root / "config" / "deployment.json")) {
    write_deployment(root / "config", offline_deployment());
  }
  return start(folder_arguments(root));
}

EngineProcess::EngineProcess(ChildProcess child)
    : child_(std::move(child)), error_text_(std::make_shared<ErrorText>()) {
  // The thread owns the released descriptor and a shared_ptr to the text, so both stay valid after
  // the EngineProcess moves. The loop ends at end of file or on a read error.
  error_reader_ = std::thread([fd = child_.standard_error().release(), text = error_text_] {
    UniqueFd error(fd);
    char chunk[4096];
    for (;;) {
      auto got = read_some(error.get(), chunk, sizeof chunk);
      if (!got || *got == 0) return;
      {
        std::lock_guard lock(text->mutex);
        text->text.append(chunk, *got);
      }
      // Waiters are woken after the lock is released, and each one recounts the line feeds itself.
      text->grew.notify_all();
    }
  });
}

EngineProcess::EngineProcess(EngineProcess&& other) noexcept
    : child_(std::move(other.child_)),
      pending_output_(std::move(other.pending_output_)),
      output_ended_(other.output_ended_),
      error_text_(std::move(other.error_text_)),
      error_reader_(std::move(other.error_reader_)) {}

EngineProcess::~EngineProcess() {
  // Killing the child first lets the error thread see end of file, so the join can return. A
  // moved-from object has no joinable thread.
  child_.kill();
  if (error_reader_.joinable()) error_reader_.join();
}

void EngineProcess::send_line(std::string_view line) {
  std::string bytes(line);
  bytes.push_back('\n');
  send_bytes(bytes);
}

void EngineProcess::send_bytes(std::string_view bytes) {
  // Once close_input has run, later writes are dropped. Write failures are ignored, and SIGPIPE
  // was ignored at start.
  if (child_.standard_input().is_open()) (void)write_all(child_.standard_input().get(), bytes);
}

void EngineProcess::close_input() { child_.standard_input().reset(); }

void EngineProcess::send_signal(int signal) { ::kill(child_.pid(), signal); }

void EngineProcess::close_output() { child_.standard_output().reset(); }

std::optional<std::string> EngineProcess::read_line(std::chrono::milliseconds timeout) {
  // A single deadline covers all the polls in this call, however many partial reads arrive.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Buffered whole lines come first, even after the output has ended. For example, with "a\nb"
    // buffered the call returns "a" and keeps "b". A final line with no line feed is never
    // returned.
    if (auto end = pending_output_.find('\n'); end != std::string::npos) {
      std::string line = pending_output_.substr(0, end);
      pending_output_.erase(0, end + 1);
      return line;
    }
    if (output_ended_ || !child_.standard_output().is_open()) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{child_.standard_output().get(), POLLIN, 0};
    // A timeout or a poll error gives nothing back. Any partial line stays buffered for the next
    // call.
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char chunk[64 * 1024];
    auto got = read_some(child_.standard_output().get(), chunk, sizeof chunk);
    // End of file or a read error marks the output as ended. The loop then serves only the lines
    // already buffered.
    if (!got || *got == 0) {
      output_ended_ = true;
    } else {
      pending_output_.append(chunk, *got);
    }
  }
}

std::vector<std::string> EngineProcess::read_remaining_lines(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<std::string> lines;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The wait is clamped to zero, so after the deadline the lines already buffered are still
    // returned without waiting.
    auto line = read_line(std::max(left, std::chrono::milliseconds(0)));
    if (!line) return lines;
    lines.push_back(std::move(*line));
  }
}

std::string EngineProcess::standard_error() const {
  std::lock_guard lock(error_text_->mutex);
  return error_text_->text;
}

std::string EngineProcess::wait_for_standard_error_lines(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(error_text_->mutex);
  // The predicate guards against spurious wakeups. The text is returned whether or not `count`
  // line feeds arrived in time.
  error_text_->grew.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(std::count(error_text_->text.begin(), error_text_->text.end(), '\n')) >= count;
  });
  return error_text_->text;
}

std::optional<ProcessExit> EngineProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  auto ended = child_.wait_for(timeout);
  if (!ended) return std::nullopt;
  return *ended;
}

}  // namespace clipmora::testing
