#include "methods/app_arms.h"

#include <string>

#include "core/engine_version.h"
#include "methods/unsupported_method.h"

namespace clipmora::arms {

EngineResult<JsonValue> get_app_info(DispatchContext& context) {
  JsonValue info = JsonValue::object();
  info["activeRenderJobs"] = context.services.render_jobs.active_count();
  info["name"] = "Clipmora";
  info["version"] = std::string(kEngineVersion);
  return info;
}

EngineResult<JsonValue> send_error_report(DispatchContext& context, ReportParams) {
  return unsupported_method(context);
}

}  // namespace clipmora::arms
