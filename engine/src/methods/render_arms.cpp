#include "methods/render_arms.h"

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "methods/activity_log.h"
#include "methods/result_encoding.h"
#include "methods/unsupported_method.h"
#include "plans/plan_validation.h"
#include "render/end_card_store.h"
#include "render/sound_effect_catalogue.h"
#include "storage/plan_document.h"

namespace clipmora::arms {

EngineResult<JsonValue> get_end_card(DispatchContext& context) {
  auto card = load_end_card(context.services.directories.data_dir);
  if (!card) return card.failure();
  return encode_result(*card);
}

EngineResult<JsonValue> get_sound_library(DispatchContext&) { return encode_result(sound_library()); }

// `params.id` is a sound-effect id.
EngineResult<JsonValue> get_sound_preview(DispatchContext& context, ProjectIdParams params) {
  auto layers = load_sound_preview(context.services.directories.sfx_dir, params.id);
  if (!layers) return layers.failure();
  return encode_result(*layers);
}

// Only sets the job's cancel flag: the render's own request ends with the
// render's cancellation message.
EngineResult<JsonValue> cancel_render_command(DispatchContext& context, JobParams params) {
  if (auto cancelled = cancel_render_job(context.services.render_jobs, params.job_id); !cancelled) return cancelled.failure();
  return JsonValue();
}

EngineResult<JsonValue> save_end_card(DispatchContext& context, EndCardParams params) {
  auto stored = store_end_card(context.services.directories.data_dir, std::move(params.card));
  if (!stored) return stored.failure();
  record_activity(context.services.directories, context.project_folder, "info", "thẻ cuối",
                  "Đã lưu thông tin thẻ cuối video.");
  return encode_result(*stored);
}

EngineResult<JsonValue> validate_edit_plan(DispatchContext&, PlanValidationParams params) {
  return encode_result(collect_edit_plan_issues(params.plan));
}

EngineResult<JsonValue> save_plan_document(DispatchContext& context, PlanSaveParams params) {
  auto saved = write_final_plan(context.services.directories, context.project_id, params.plan);
  if (!saved) return saved.failure();
  const std::string path = path_text(*saved);
  record_activity(
      context.services.directories, context.project_folder, "success", "kế hoạch dựng",
      fill_message("Đã lưu kế hoạch chốt: {} chỗ chuyển ý, {} chữ to, vào {}.",
                   {std::to_string(params.plan.sections.size()), std::to_string(params.plan.hooks.size()), path}));
  return JsonValue(path);
}

EngineResult<JsonValue> render_video_command(DispatchContext& context, RenderParams) {
  return unsupported_method(context);
}

}  // namespace clipmora::arms
