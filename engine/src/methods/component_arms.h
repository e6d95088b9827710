#pragma once

// The arms of the component and setup methods. Their work is the
// components-and-setup subsystem's (engine/src/components).

#include "components/setup_status.h"
#include "core/result.h"
#include "core/json_value.h"
#include "methods/dispatch_context.h"
#include "methods/method_params.h"

namespace clipmora::arms {

// The setup status at this moment: what get_setup_status answers, and the
// error report carries.
SetupStatus current_setup_status(const DispatchContext& context);

Result<JsonValue> get_setup_status(DispatchContext& context);
Result<JsonValue> get_tool_status(DispatchContext& context);
Result<JsonValue> install_tools(DispatchContext& context, InstallToolsParams params);
Result<JsonValue> install_speech_model(DispatchContext& context, ModelInstallParams params);

}  // namespace clipmora::arms
