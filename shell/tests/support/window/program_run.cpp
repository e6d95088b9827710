/*
 * Starts a child with both output streams piped and spawns one reader thread per stream. The
 * output reader splits its bytes into lines, while the error reader keeps the raw text. Both
 * append under mutex_, and the output reader wakes waiters through changed_ after each chunk, so
 * wait_for_line checks again only when new output arrives. The destructor kills the child first so
 * that the pipes reach end of file and both readers can be joined.
 */
#include "support/window/program_run.h"

#include "platform/pipes.h"

namespace clipmora::testing {

ProgramRun::ProgramRun(ProcessCommand command) {
  command.standard_output = StdioMode::pipe;
  command.standard_error = StdioMode::pipe;
  auto child = start_process(command);
  if (!child) {
    start_error_ = child.error();
    return;
  }
  child_.emplace(std::move(child).value());
  output_reader_ = std::thread([this] { read_stream(child_->standard_output().get(), true); });
  error_reader_ = std::thread([this] { read_stream(child_->standard_error().get(), false); });
}

ProgramRun::~ProgramRun() {
  if (!child_) return;
  child_->kill();
  output_reader_.join();
  error_reader_.join();
}

void ProgramRun::read_stream(int fd, bool is_output) {
  char buffer[4096];
  for (;;) {
    auto read = read_some(fd, buffer, sizeof buffer);
    // A read error or zero bytes (end of file once the child's side closes) ends the thread.
    if (!read || *read == 0) break;
    std::lock_guard lock(mutex_);
    if (!is_output) {
      error_text_.append(buffer, *read);
      continue;
    }
    partial_.append(buffer, *read);
    // Text after the last line feed stays in partial_ and becomes a line only when its line feed
    // arrives.
    for (auto end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n')) {
      lines_.push_back(partial_.substr(0, end));
      partial_.erase(0, end + 1);
    }
    changed_.notify_all();
  }
}

std::optional<std::string> ProgramRun::wait_for_line(const std::string& prefix, std::chrono::milliseconds deadline,
                                                       std::size_t from, std::size_t* index) {
  std::unique_lock lock(mutex_);
  std::optional<std::string> found;
  // The predicate runs before the first wait too, so a line already gathered is found at once; on
  // timeout `found` stays empty and `index` is untouched.
  changed_.wait_for(lock, deadline, [&] {
    for (std::size_t i = from; i < lines_.size(); ++i) {
      if (lines_[i].starts_with(prefix)) {
        found = lines_[i];
        if (index != nullptr) *index = i;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::vector<std::string> ProgramRun::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::string ProgramRun::error_text() const {
  std::lock_guard lock(mutex_);
  return error_text_;
}

std::optional<ProcessExit> ProgramRun::wait_for_exit(std::chrono::milliseconds deadline) {
  auto waited = child_->wait_for(deadline);
  if (!waited) return std::nullopt;
  return *waited;
}

}  // namespace clipmora::testing
