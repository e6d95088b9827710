/*
 * Sends JSON messages through a weakly held sink and parses the channel references the page passes
 * as command arguments.
 */
#include "desktop/channel.h"

#include <charconv>

#include "json/json_wire_writer.h"

namespace clipmora {

namespace {
constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
}

Status Channel::send(const JsonValue& message) const { return send_json_text(write_wire_json(message)); }

Status Channel::send_json_text(std::string json_text) const {
  // The sink is held weakly, so a channel kept by a running task does not keep the sink alive;
  // once it is gone every send fails.
  auto sink = sink_.lock();
  if (!sink) return fail("Giao diện đã đóng.");
  return sink->send_to_channel(id_, std::move(json_text));
}

std::optional<std::uint32_t> parse_channel_reference(std::string_view text) {
  if (!text.starts_with(kChannelPrefix)) return std::nullopt;
  const std::string_view digits = text.substr(kChannelPrefix.size());
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint32_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // An overflowing number such as 4294967296 gives result_out_of_range and is refused.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return id;
}

}  // namespace clipmora
