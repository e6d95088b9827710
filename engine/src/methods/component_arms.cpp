#include "methods/component_arms.h"

#include "methods/unsupported_method.h"

namespace clipmora::arms {

EngineResult<JsonValue> get_setup_status(DispatchContext& context) { return unsupported_method(context); }

EngineResult<JsonValue> get_tool_status(DispatchContext& context) { return unsupported_method(context); }

EngineResult<JsonValue> install_tools(DispatchContext& context, InstallToolsParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> install_speech_model(DispatchContext& context, ModelInstallParams) {
  return unsupported_method(context);
}

}  // namespace clipmora::arms
