#pragma once

// Channels from the shell to the page. The page makes one with
// `new window.clipmora.Channel(onmessage)` and passes it to a command as the
// text "__CHANNEL__:" and its number; the shell then streams JSON messages to
// that callback. Every message and every command answer reaches the page in
// the order in which it was sent, from whatever thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_value.h"
#include "core/result.h"

namespace clipmora {

// What delivers channel messages to the page: the web view, or a test's fake.
class ChannelSink {
 public:
  virtual ~ChannelSink() = default;
  // Queues one message, the text of one JSON value, for the page's callback
  // of channel `id`. Fails once the page can no longer receive anything.
  virtual Status send_to_channel(std::uint32_t id, std::string json_text) = 0;
};

class Channel {
 public:
  Channel(std::uint32_t id, std::weak_ptr<ChannelSink> sink) : id_(id), sink_(std::move(sink)) {}

  std::uint32_t id() const { return id_; }
  // Sends the value written compactly (members sorted by name). Fails with
  // "Giao diện đã đóng." once the page is gone; callers that stream progress
  // ignore the failure.
  Status send(const JsonValue& message) const;
  // Sends a value already written as JSON text, such as a record whose
  // members keep their declaration order.
  Status send_json_text(std::string json_text) const;

 private:
  std::uint32_t id_;
  std::weak_ptr<ChannelSink> sink_;
};

// The number in "__CHANNEL__:<n>" (an unsigned 32-bit decimal number,
// digits only); nothing for any other text.
std::optional<std::uint32_t> parse_channel_reference(std::string_view text);

}  // namespace clipmora
