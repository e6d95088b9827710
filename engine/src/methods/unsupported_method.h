#pragma once

// The answer of a method whose work the engine does not carry yet.

#include "core/result.h"
#include "core/json_value.h"
#include "core/message_format.h"
#include "methods/dispatch_context.h"

namespace clipmora {

inline Result<JsonValue> unsupported_method(const DispatchContext& context) {
  return fail(fill_message("Động cơ chưa hỗ trợ lệnh `{}`.", {context.method}));
}

}  // namespace clipmora
