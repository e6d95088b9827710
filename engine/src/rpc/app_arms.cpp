/*
 * Answers the app-info request with the engine's name, version and the registry's count of active
 * render jobs; error reports go unread to unsupported_method.
 */
#include "rpc/app_arms.h"

#include <string>

#include "rpc/engine_version.h"
#include "rpc/unsupported_method.h"

namespace clipmora::arms {

EngineResult<JsonValue> get_app_info(DispatchContext& context) {
  JsonValue info = JsonValue::object();
  info["activeRenderJobs"] = context.render_jobs.active_count();
  info["name"] = "Clipmora";
  info["version"] = std::string(kEngineVersion);
  return info;
}

EngineResult<JsonValue> send_error_report(DispatchContext& context, ReportParams) {
  return unsupported_method(context);
}

}  // namespace clipmora::arms
