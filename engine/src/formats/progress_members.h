#pragma once

// Members that recur in progress events and results, each stored into a JSON
// object value that its caller is building (a member of the same name already
// there is replaced). The caller owns the object and sends it; its members
// reach the wire in sorted key order whatever the order of the calls.

#include <cstdint>
#include <type_traits>

#include "core/result.h"
#include "core/json_value.h"
#include "json/json_enum.h"

namespace clipmora {

// The stages of a render progress event.
enum class RenderStage { preparing, rendering, verifying, completed };
const JsonEnumFormat<RenderStage>& json_enum_format(std::type_identity<RenderStage>);

// A count of whole milliseconds as measured (128 bits wide).
__extension__ typedef unsigned __int128 ElapsedMilliseconds;

// `percent`: the byte as it is given (no clamping).
void write_percent_field(JsonValue& object, std::uint8_t percent);

// `stage`: "preparing", "rendering", "verifying" or "completed".
void write_stage_field(JsonValue& object, RenderStage stage);

// `elapsedMs`, or "number out of range" (and nothing stored) for a count that
// does not fit 64 bits.
Status write_elapsed_ms_field(JsonValue& object, ElapsedMilliseconds elapsed_ms);

}  // namespace clipmora
