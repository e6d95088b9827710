/*
 * Storage method arms. All but record_ui_log answer with the unsupported-method failure;
 * record_ui_log appends the interface's log line to the application log and, when the request has
 * a project folder, to that project's log as well.
 */
#include "rpc/storage_arms.h"

#include "rpc/unsupported_method.h"
#include "storage/app_log.h"

namespace clipmora::arms {

EngineResult<JsonValue> get_app_logs(DispatchContext& context, LimitParams) { return unsupported_method(context); }

EngineResult<JsonValue> read_project_log(DispatchContext& context, ProjectLogParams) {
  return unsupported_method(context);
}

// Unlike activity entries, a log line of the interface reports its failure.
EngineResult<JsonValue> record_ui_log(DispatchContext& context, UiLogParams params) {
  // The application log is written first; if that write fails, the failure becomes the reply and
  // the project log is not touched.
  if (auto written = append_app_log(context.directories, params.level, params.area, params.message); !written) {
    return written.failure();
  }
  // Without a project folder only the application log receives the line. With one, a failed
  // project log write is reported even though the application log already holds the line.
  if (context.project_folder) {
    auto written = append_project_log(*context.project_folder, params.level, params.area, params.message);
    if (!written) return written.failure();
  }
  // Both writes succeeded, so the reply's ok member is null.
  return JsonValue();
}

EngineResult<JsonValue> get_storage_settings(DispatchContext& context) { return unsupported_method(context); }

EngineResult<JsonValue> set_storage_directory(DispatchContext& context, DirectoryParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> reset_storage_directory(DispatchContext& context) { return unsupported_method(context); }

EngineResult<JsonValue> open_storage_directory(DispatchContext& context) { return unsupported_method(context); }

EngineResult<JsonValue> open_app_logs_directory(DispatchContext& context) { return unsupported_method(context); }

EngineResult<JsonValue> list_project_documents(DispatchContext& context) { return unsupported_method(context); }

EngineResult<JsonValue> load_project_document(DispatchContext& context, ProjectIdParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> delete_project_document(DispatchContext& context, ProjectIdParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> get_project_directory(DispatchContext& context, ProjectIdParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> open_project_directory(DispatchContext& context, ProjectIdParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> get_videos_directory(DispatchContext& context, ProjectIdParams) {
  return unsupported_method(context);
}

// The project parameters are not read; the failure message names the method taken from the
// context.
EngineResult<JsonValue> save_project_document(DispatchContext& context, ProjectParams) {
  return unsupported_method(context);
}

}  // namespace clipmora::arms
