#pragma once

// The arms of the edit-plan, end-card, sound-library and render methods.
// Their work is the edit-plan and render subsystem's (engine/src/plans,
// engine/src/render).

#include "core/engine_result.h"
#include "core/json_value.h"
#include "methods/dispatch_context.h"
#include "methods/document_params.h"
#include "methods/method_params.h"

namespace clipmora::arms {

EngineResult<JsonValue> get_end_card(DispatchContext& context);
EngineResult<JsonValue> get_sound_library(DispatchContext& context);
EngineResult<JsonValue> get_sound_preview(DispatchContext& context, ProjectIdParams params);
EngineResult<JsonValue> cancel_render_command(DispatchContext& context, JobParams params);
EngineResult<JsonValue> save_end_card(DispatchContext& context, EndCardParams params);
EngineResult<JsonValue> validate_edit_plan(DispatchContext& context, PlanValidationParams params);
EngineResult<JsonValue> save_plan_document(DispatchContext& context, PlanSaveParams params);
EngineResult<JsonValue> render_video_command(DispatchContext& context, RenderParams params);

}  // namespace clipmora::arms
