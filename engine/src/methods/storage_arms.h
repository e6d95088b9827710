#pragma once

// The arms of the project, storage and log methods. Their work is the
// projects-and-storage subsystem's (engine/src/storage).

#include "core/engine_result.h"
#include "core/json_value.h"
#include "methods/dispatch_context.h"
#include "methods/document_params.h"
#include "methods/method_params.h"

namespace clipmora::arms {

EngineResult<JsonValue> get_app_logs(DispatchContext& context, LimitParams params);
EngineResult<JsonValue> read_project_log(DispatchContext& context, ProjectLogParams params);
EngineResult<JsonValue> record_ui_log(DispatchContext& context, UiLogParams params);
EngineResult<JsonValue> get_storage_settings(DispatchContext& context);
EngineResult<JsonValue> set_storage_directory(DispatchContext& context, DirectoryParams params);
EngineResult<JsonValue> reset_storage_directory(DispatchContext& context);
EngineResult<JsonValue> open_storage_directory(DispatchContext& context);
EngineResult<JsonValue> open_app_logs_directory(DispatchContext& context);
EngineResult<JsonValue> list_project_documents(DispatchContext& context);
EngineResult<JsonValue> load_project_document(DispatchContext& context, ProjectIdParams params);
EngineResult<JsonValue> delete_project_document(DispatchContext& context, ProjectIdParams params);
EngineResult<JsonValue> get_project_directory(DispatchContext& context, ProjectIdParams params);
EngineResult<JsonValue> open_project_directory(DispatchContext& context, ProjectIdParams params);
EngineResult<JsonValue> get_videos_directory(DispatchContext& context, ProjectIdParams params);
EngineResult<JsonValue> save_project_document(DispatchContext& context, ProjectParams params);

}  // namespace clipmora::arms
