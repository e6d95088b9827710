#pragma once

// The engine's output lines, each encoded whole as compact JSON with its
// members sorted, without the final line feed.

#include <cstdint>
#include <string>

#include "core/result.h"
#include "vocabulary/event_sink.h"
#include "core/json_value.h"
#include "server/output_channel.h"

namespace clipmora {

// {"ready":{"protocol":1,"version":"0.2.21"}}
std::string ready_line();
// {"id":<id>,"ok":<value>} or {"error":"<message>","id":<id>}
std::string reply_line(std::uint64_t id, Result<JsonValue> outcome);
// {"event":<payload>,"id":<id>}
std::string event_line(std::uint64_t id, JsonValue payload);

// The sink of request `id`: queues each payload as an event line of the
// request, holding a share of the output channel; discarded once the writer
// has ended.
EventSink request_event_sink(OutputSender sender, std::uint64_t id);

}  // namespace clipmora
