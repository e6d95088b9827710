#pragma once

// The arms of the engine's own methods: the application information and the
// error report to the update server.

#include "core/result.h"
#include "core/json_value.h"
#include "methods/dispatch_context.h"
#include "methods/method_params.h"

namespace clipmora::arms {

Result<JsonValue> get_app_info(DispatchContext& context);
Result<JsonValue> send_error_report(DispatchContext& context, ReportParams params);

}  // namespace clipmora::arms
