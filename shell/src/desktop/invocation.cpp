/*
 * Every answer, whether a value, text or a failure, passes through with_json_text, whose atomic
 * flag lets only the first delivery through. The decoders turn an absent member or one of the
 * wrong kind into the standard failure texts.
 */
#include "desktop/invocation.h"

#include "core/message_format.h"
#include "json/json_wire_writer.h"

namespace clipmora {

void InvocationAnswer::operator()(Result<JsonValue> outcome) const {
  if (!outcome) return with_json_text(outcome.failure());
  with_json_text(write_wire_json(*outcome));
}

void InvocationAnswer::with_json_text(Result<std::string> outcome) const {
  // exchange sets the flag and reports whether it was already set, so two threads answering at
  // once deliver one result.
  if (state_->answered.exchange(true)) return;
  state_->deliver(std::move(outcome));
}

InvocationAnswer::State::~State() {
  // Runs when the last copy of the answer is dropped; the same flag keeps it silent after an
  // answer.
  if (!answered.exchange(true)) deliver(fail("Lệnh không trả kết quả."));
}

namespace {

const JsonValue* find_argument(const Invocation& invocation, std::string_view name) {
  // Null or non-object args make every argument count as missing.
  if (!invocation.args.is_object()) return nullptr;
  auto found = invocation.args.find(name);
  return found == invocation.args.end() ? nullptr : &*found;
}

Failure missing(const Invocation& invocation, std::string_view name) {
  return fail(fill_message("Lệnh {} thiếu tham số {}.", {invocation.command, name}));
}

Failure wrong_kind(const Invocation& invocation, std::string_view name) {
  return fail(fill_message("Tham số {} của lệnh {} không đúng kiểu.", {name, invocation.command}));
}

}  // namespace

Result<std::string> string_argument(const Invocation& invocation, std::string_view name) {
  const JsonValue* value = find_argument(invocation, name);
  if (value == nullptr) return missing(invocation, name);
  if (!value->is_string()) return wrong_kind(invocation, name);
  return value->get<std::string>();
}

Result<JsonValue> value_argument(const Invocation& invocation, std::string_view name) {
  const JsonValue* value = find_argument(invocation, name);
  if (value == nullptr) return missing(invocation, name);
  return *value;
}

Result<Channel> channel_argument(const Invocation& invocation, std::string_view name) {
  const JsonValue* value = find_argument(invocation, name);
  if (value == nullptr) return missing(invocation, name);
  if (!value->is_string()) return wrong_kind(invocation, name);
  auto id = parse_channel_reference(value->get_ref<const std::string&>());
  // A string that is not a channel reference, such as "__CHANNEL__:" with no digits, is refused as
  // the wrong kind, not as missing.
  if (!id) return wrong_kind(invocation, name);
  return Channel(*id, invocation.channels);
}

}  // namespace clipmora
