#pragma once

// The arms of the edit-plan, end-card, sound-library and render methods.
// Their work is the edit-plan and render subsystem's (engine/src/plans,
// engine/src/render).

#include "core/result.h"
#include "core/json_value.h"
#include "methods/dispatch_context.h"
#include "methods/document_params.h"
#include "methods/method_params.h"

namespace clipmora::arms {

Result<JsonValue> get_end_card(DispatchContext& context);
Result<JsonValue> get_sound_library(DispatchContext& context);
Result<JsonValue> get_sound_preview(DispatchContext& context, ProjectIdParams params);
Result<JsonValue> cancel_render_command(DispatchContext& context, JobParams params);
Result<JsonValue> save_end_card(DispatchContext& context, EndCardParams params);
Result<JsonValue> validate_edit_plan(DispatchContext& context, PlanValidationParams params);
Result<JsonValue> save_plan_document(DispatchContext& context, PlanSaveParams params);
Result<JsonValue> render_video_command(DispatchContext& context, RenderParams params);

}  // namespace clipmora::arms
