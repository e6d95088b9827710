/*
 * Render method arms. Most answer with the unsupported-method failure, get_sound_library returns
 * the sound library value, and cancel_render_command forwards to the render job registry.
 */
#include "rpc/render_arms.h"

#include "rpc/result_values.h"
#include "rpc/unsupported_method.h"

namespace clipmora::arms {

EngineResult<JsonValue> get_end_card(DispatchContext& context) { return unsupported_method(context); }

// Needs nothing from the context; the reply's ok member is whatever sound_library_value returns.
EngineResult<JsonValue> get_sound_library(DispatchContext&) { return sound_library_value(); }

// `params.id` is a sound-effect id.
EngineResult<JsonValue> get_sound_preview(DispatchContext& context, ProjectIdParams) {
  return unsupported_method(context);
}

// Only sets the job's cancel flag: the render's own request ends with the
// render's cancellation message.
EngineResult<JsonValue> cancel_render_command(DispatchContext& context, JobParams params) {
  // Any failure from cancel_render_job becomes this request's error reply; on success the reply's
  // ok member is null.
  if (auto cancelled = cancel_render_job(context.render_jobs, params.job_id); !cancelled) return cancelled.failure();
  return JsonValue();
}

EngineResult<JsonValue> save_end_card(DispatchContext& context, EndCardParams) { return unsupported_method(context); }

EngineResult<JsonValue> validate_edit_plan(DispatchContext& context, PlanValidationParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> save_plan_document(DispatchContext& context, PlanSaveParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> render_video_command(DispatchContext& context, RenderParams) {
  return unsupported_method(context);
}

}  // namespace clipmora::arms
