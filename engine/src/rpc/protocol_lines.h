#pragma once

// The engine's output lines, each encoded whole as compact JSON with its
// members sorted, without the final line feed.

#include <cstdint>
#include <string>

#include "formats/json_value.h"
#include "rpc/engine_result.h"

namespace clipmora {

// {"ready":{"protocol":1,"version":"0.2.21"}}
std::string ready_line();
// {"id":<id>,"ok":<value>} or {"error":"<message>","id":<id>}
std::string reply_line(std::uint64_t id, EngineResult<JsonValue> outcome);
// {"event":<payload>,"id":<id>}
std::string event_line(std::uint64_t id, JsonValue payload);

}  // namespace clipmora
