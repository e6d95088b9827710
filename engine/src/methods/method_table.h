#pragma once

// The engine's 54 method names and the arm that serves each.

#include <string_view>

#include "core/result.h"
#include "core/json_value.h"
#include "methods/dispatch_context.h"

namespace clipmora {

// Runs one method for its request: reads the method's parameter record from
// the context's params (a method without one never looks at them), then does
// the method's work and builds its result.
using MethodArm = Result<JsonValue> (*)(DispatchContext& context);

// The arm of the method named exactly `name` (byte for byte: no case folding,
// no trimming), or nullptr.
MethodArm find_method_arm(std::string_view name);

}  // namespace clipmora
