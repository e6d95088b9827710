#include "bridge/engine_output_reader.h"

#include <string>
#include <system_error>
#include <thread>

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "json/json_record.h"
#include "platform/input_lines.h"
#include "platform/system_error_text.h"

namespace clipmora {
namespace {

constexpr std::string_view kProtocolMismatchText =
    "Động cơ dùng giao thức {}, vỏ cần giao thức {}. Bạn cần cài bản ứng dụng mới.";

// The protocol number of a ready line: 0 unless `ready` is an object whose
// `protocol` is an unsigned integer.
std::uint64_t ready_protocol(const JsonValue& ready) {
  if (!ready.is_object()) return 0;
  auto protocol = ready.find("protocol");
  if (protocol == ready.end() || !protocol->is_number_unsigned()) return 0;
  return protocol->get<std::uint64_t>();
}

// A failure that names the engine's `error` when it is a text; otherwise the
// `ok` value, null when there is none.
Result<JsonValue> reply_outcome(JsonValue& line) {
  if (auto error = line.find("error"); error != line.end()) {
    if (error->is_string()) return fail(error->get<std::string>());
    return fail("Động cơ báo lỗi.");
  }
  if (auto ok = line.find("ok"); ok != line.end()) return std::move(*ok);
  return JsonValue();
}

void send_event(PendingRequests& pending, std::uint64_t id, JsonValue payload) {
  std::lock_guard lock(pending.mutex);
  auto found = pending.entries.find(id);
  if (found == pending.entries.end() || !found->second.events()) return;
  (void)found->second.events()->send(std::move(payload));  // a page that is gone misses the event
}

}  // namespace

bool EngineReaderState::wait_until_finished(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return finished_changed_.wait_until(lock, deadline, [this] { return finished_; });
}

void EngineReaderState::mark_finished() {
  std::lock_guard lock(mutex_);
  finished_ = true;
  finished_changed_.notify_all();
}

bool add_request_unless_output_ended(PendingRequests& pending, const EngineReaderState& reader, std::uint64_t id,
                                     PendingRequest& request) {
  std::lock_guard lock(pending.mutex);
  if (reader.output_ended()) return false;
  pending.entries.try_emplace(id, std::move(request));
  return true;
}

bool route_engine_line(PendingRequests& pending, std::string_view line) {
  if (!is_valid_utf8(line)) return false;
  auto parsed = read_json_text<JsonValue>(line);
  if (!parsed || !parsed->is_object() || parsed->empty()) return true;
  JsonValue& object = *parsed;

  if (auto ready = object.find("ready"); ready != object.end()) {
    const std::uint64_t protocol = ready_protocol(*ready);
    if (protocol != kEngineProtocol) {
      fail_pending_requests(pending, fill_message(kProtocolMismatchText, {std::to_string(protocol),
                                                                          std::to_string(kEngineProtocol)}));
    }
    return true;
  }

  auto id_member = object.find("id");
  if (id_member == object.end() || !id_member->is_number_unsigned()) return true;
  const auto id = id_member->get<std::uint64_t>();

  if (auto event = object.find("event"); event != object.end()) {
    send_event(pending, id, std::move(*event));
    return true;
  }
  if (auto request = take_pending_request(pending, id)) request->answer(reply_outcome(object));
  return true;
}

void read_engine_output(UniqueFd output, PendingRequests& pending, EngineReaderState& state) {
  InputLineReader lines(output.get());
  while (auto line = lines.next_line()) {
    if (!route_engine_line(pending, *line)) break;
  }
  // Marked before the waiting requests are taken: a request registered
  // after they were taken finds the end marked and is refused.
  state.mark_output_ended();
  fail_pending_requests(pending, std::string(kEngineStoppedText));
}

Result<std::shared_ptr<EngineReaderState>> spawn_engine_reader(UniqueFd output,
                                                               std::shared_ptr<PendingRequests> pending) {
  auto state = std::make_shared<EngineReaderState>();
  try {
    std::thread([output = std::move(output), pending = std::move(pending), state]() mutable {
      read_engine_output(std::move(output), *pending, *state);
      pending.reset();  // the last share answers what is left with its own message
      state->mark_finished();
    }).detach();
  } catch (const std::system_error& error) {
    return fail(fill_message("Không khởi động được động cơ: {}", {system_error_text(error.code().value())}));
  }
  return state;
}

}  // namespace clipmora
