#pragma once

// One call of a command by the page: the command's name, its arguments (a
// JSON object whose members are named in lowerCamelCase) and its answer.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/json_value.h"
#include "core/result.h"
#include "desktop/channel.h"

namespace clipmora {

// The answer of one invocation: the command's result, or its error text,
// which rejects the page's promise. It may be given from any thread; only the
// first answer counts. An invocation dropped without an answer is rejected
// with "Lệnh không trả kết quả.", so that no page waits forever.
class InvocationAnswer {
 public:
  // Receives the result as the text of one JSON value, or the error text.
  using Deliver = std::function<void(Result<std::string>)>;
  explicit InvocationAnswer(Deliver deliver) : state_(std::make_shared<State>(std::move(deliver))) {}

  // Answers with the value written compactly (members sorted by name).
  void operator()(Result<JsonValue> outcome) const;
  // Answers with a value already written as JSON text, such as a record
  // whose members keep their declaration order.
  void with_json_text(Result<std::string> outcome) const;

 private:
  struct State {
    explicit State(Deliver d) : deliver(std::move(d)) {}
    ~State();
    Deliver deliver;
    std::atomic<bool> answered{false};
  };
  std::shared_ptr<State> state_;
};

struct Invocation {
  std::string command;
  JsonValue args;  // an object; null when the page passed none
  InvocationAnswer answer;
  // Where channel arguments of this invocation send their messages.
  std::weak_ptr<ChannelSink> channels;
};

// The argument decoding of every command: a missing argument or one of the
// wrong kind fails with "Lệnh {} thiếu tham số {}." or "Tham số {} của lệnh {}
// không đúng kiểu.", and the command does not run.
Result<std::string> string_argument(const Invocation& invocation, std::string_view name);
// Any JSON value, null included; the member must be present.
Result<JsonValue> value_argument(const Invocation& invocation, std::string_view name);
// A channel passed as "__CHANNEL__:<n>".
Result<Channel> channel_argument(const Invocation& invocation, std::string_view name);

}  // namespace clipmora
