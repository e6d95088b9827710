#pragma once

// A desktop without a window for the shell's tests: folders under a test's
// own folder, channel messages and command answers recorded in the order
// they were given (from any thread), navigations, exit and restart recorded.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/desktop_app.h"
#include "testing/waiting.h"

namespace clipmora::testing {

class FakeApp : public DesktopApp {
 public:
  // What reached the page, in order: a channel message or a command answer.
  struct PageMessage {
    std::optional<std::uint32_t> channel;    // set for a channel message
    std::optional<std::uint64_t> answer_of;  // set for a command answer: the number given by invocation()
    Result<std::string> text = std::string();  // the JSON text, or the answer's error text
    // The JSON value of `text` (which must not be an error).
    JsonValue value() const { return JsonValue::parse(text.value()); }
  };

  explicit FakeApp(AppFolders folders) : folders_(std::move(folders)), sink_(std::make_shared<Sink>(*this)) {}

  const AppFolders& folders() const override { return folders_; }
  ManagedState& state() override { return state_; }
  bool has_window(std::string_view label) const override { return has_main_window && label == "main"; }
  Status navigate(std::string_view label, std::string_view url) override;
  // Where channels made for this desktop's page send their messages.
  std::weak_ptr<ChannelSink> channels() { return sink_; }
  void exit(int code) override;
  void restart() override;

  // An invocation whose answer is recorded as a page message; answers are
  // numbered from 1 in the order of the calls.
  Invocation invocation(std::string command, JsonValue args, std::uint64_t* number = nullptr);
  // Waits at most `deadline` for the answer of invocation `number`: its JSON
  // text or its error text.
  std::optional<Result<std::string>> wait_for_answer(std::uint64_t number,
                                                     std::chrono::milliseconds deadline = testing::kPatience);
  std::vector<PageMessage> page_messages() const;
  // Makes later channel sends fail, as a closed page does.
  void close_page();

  bool has_main_window = true;
  std::vector<std::string> navigations;  // "<label> <url>"
  std::optional<int> exit_code;
  bool restarted = false;

 private:
  struct Sink : ChannelSink {
    explicit Sink(FakeApp& owner) : app(owner) {}
    Status send_to_channel(std::uint32_t id, std::string json_text) override;
    FakeApp& app;
  };
  void record(PageMessage message);

  AppFolders folders_;
  ManagedState state_;
  std::shared_ptr<Sink> sink_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<PageMessage> messages_;
  std::uint64_t next_invocation_ = 1;
  bool page_closed_ = false;
};

}  // namespace clipmora::testing
