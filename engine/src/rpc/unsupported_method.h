#pragma once

// The answer of a method whose work the engine does not carry yet.

#include "formats/json_value.h"
#include "rpc/dispatch_context.h"
#include "rpc/engine_result.h"
#include "rpc/message_format.h"

namespace clipmora {

inline EngineResult<JsonValue> unsupported_method(const DispatchContext& context) {
  return fail(fill_message("Động cơ chưa hỗ trợ lệnh `{}`.", {context.method}));
}

}  // namespace clipmora
