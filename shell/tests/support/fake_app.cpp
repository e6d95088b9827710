/*
 * Stands in for a desktop in tests. invocation() hands out numbered invocations, and their answers
 * and every channel send through the shared sink go through record() into one mutex-guarded list,
 * which wakes wait_for_answer(). exit() and restart() set their public fields under the same mutex
 * and also notify. close_page() only sets a flag that the sink checks before recording, so later
 * sends fail while earlier messages stay.
 */
#include "support/fake_app.h"

namespace clipmora::testing {

Status FakeApp::navigate(std::string_view label, std::string_view url) {
  if (!has_window(label)) return fail("Không có cửa sổ " + std::string(label) + ".");
  navigations.push_back(std::string(label) + " " + std::string(url));
  return {};
}

void FakeApp::exit(int code) {
  std::lock_guard lock(mutex_);
  exit_code = code;
  changed_.notify_all();
}

void FakeApp::restart() {
  std::lock_guard lock(mutex_);
  restarted = true;
  changed_.notify_all();
}

// The number is taken under the lock so that concurrent calls get distinct numbers. The answer
// callback captures it, so the answer is stored with answer_of set and channel empty.
Invocation FakeApp::invocation(std::string command, JsonValue args, std::uint64_t* number) {
  std::uint64_t given;
  {
    std::lock_guard lock(mutex_);
    given = next_invocation_++;
  }
  if (number != nullptr) *number = given;
  InvocationAnswer answer([this, given](Result<std::string> outcome) {
    record(PageMessage{std::nullopt, given, std::move(outcome)});
  });
  return Invocation{std::move(command), std::move(args), std::move(answer), sink_};
}

std::optional<Result<std::string>> FakeApp::wait_for_answer(std::uint64_t number, std::chrono::milliseconds deadline) {
  std::unique_lock lock(mutex_);
  std::optional<Result<std::string>> found;
  // The predicate scans the whole list on each wake, so an answer recorded before this call is
  // found at once. On timeout, found stays empty.
  changed_.wait_for(lock, deadline, [&] {
    for (const auto& message : messages_) {
      if (message.answer_of == number) {
        found = message.text;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::vector<FakeApp::PageMessage> FakeApp::page_messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

void FakeApp::close_page() {
  std::lock_guard lock(mutex_);
  page_closed_ = true;
}

Status FakeApp::Sink::send_to_channel(std::uint32_t id, std::string json_text) {
  {
    std::lock_guard lock(app.mutex_);
    if (app.page_closed_) return fail("Giao diện đã đóng.");
  }
  app.record(PageMessage{id, std::nullopt, std::move(json_text)});
  return {};
}

void FakeApp::record(PageMessage message) {
  std::lock_guard lock(mutex_);
  messages_.push_back(std::move(message));
  changed_.notify_all();
}

}  // namespace clipmora::testing
