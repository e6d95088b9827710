/*
 * Declares the arms for logs, storage settings and project documents. Each takes the dispatch
 * context, plus its parameter struct by value where the method has parameters, and returns a JSON
 * answer or a failure.
 */
#pragma once

// The arms of the project, storage and log methods. Their work is the
// projects-and-storage subsystem's (engine/src/storage).

#include "core/result.h"
#include "core/json_value.h"
#include "methods/dispatch_context.h"
#include "methods/document_params.h"
#include "methods/method_params.h"

namespace clipmora::arms {

Result<JsonValue> get_app_logs(DispatchContext& context, LimitParams params);
Result<JsonValue> read_project_log(DispatchContext& context, ProjectLogParams params);
Result<JsonValue> record_ui_log(DispatchContext& context, UiLogParams params);
Result<JsonValue> get_storage_settings(DispatchContext& context);
Result<JsonValue> set_storage_directory(DispatchContext& context, DirectoryParams params);
Result<JsonValue> reset_storage_directory(DispatchContext& context);
Result<JsonValue> open_storage_directory(DispatchContext& context);
Result<JsonValue> open_app_logs_directory(DispatchContext& context);
// Needs no parameters; the answer is the rows of the listing, and skipped files show up only as
// log entries.
Result<JsonValue> list_project_documents(DispatchContext& context);
Result<JsonValue> load_project_document(DispatchContext& context, ProjectIdParams params);
Result<JsonValue> delete_project_document(DispatchContext& context, ProjectIdParams params);
Result<JsonValue> get_project_directory(DispatchContext& context, ProjectIdParams params);
Result<JsonValue> open_project_directory(DispatchContext& context, ProjectIdParams params);
Result<JsonValue> get_videos_directory(DispatchContext& context, ProjectIdParams params);
// `ProjectParams` carries the project and an automatic flag; the flag only decides whether a
// successful save is logged.
Result<JsonValue> save_project_document(DispatchContext& context, ProjectParams params);

}  // namespace clipmora::arms
