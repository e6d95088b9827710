/*
 * Arms for the end card, the sound library and previews, edit-plan validation and saving, and
 * video rendering. Each calls plan or render code with folders from context.services.directories
 * and returns a failing step's failure unchanged. Arms that change state record an activity line
 * through record_activity with an area and a level. Most replies go through encode_result, which
 * turns an encoding fault into a failed reply.
 */
#include "methods/render_arms.h"

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "methods/activity_log.h"
#include "methods/result_encoding.h"
#include "plans/plan_validation.h"
#include "render/end_card_store.h"
#include "render/render_pipeline.h"
#include "render/sound_effect_catalogue.h"
#include "storage/plan_document.h"

namespace clipmora::arms {
namespace {

constexpr const char* kRenderArea = "xuất video";

}  // namespace

Result<JsonValue> get_end_card(DispatchContext& context) {
  auto card = load_end_card(context.services.directories.data_dir);
  if (!card) return card.failure();
  return encode_result(*card);
}

Result<JsonValue> get_sound_library(DispatchContext&) { return encode_result(sound_library()); }

// `params.id` is a sound-effect id.
Result<JsonValue> get_sound_preview(DispatchContext& context, ProjectIdParams params) {
  auto layers = load_sound_preview(context.services.directories.sfx_dir, params.id);
  if (!layers) return layers.failure();
  return encode_result(*layers);
}

// Only sets the job's cancel flag: the render's own request ends with the
// render's cancellation message.
Result<JsonValue> cancel_render_command(DispatchContext& context, JobParams params) {
  // A failure from cancel_render_job, such as for a job it does not hold, is returned as is.
  // Success replies with a null value.
  if (auto cancelled = cancel_render_job(context.services.render_jobs, params.job_id); !cancelled) return cancelled.failure();
  return JsonValue();
}

Result<JsonValue> save_end_card(DispatchContext& context, EndCardParams params) {
  auto stored = store_end_card(context.services.directories.data_dir, std::move(params.card));
  if (!stored) return stored.failure();
  // Recorded only after the store succeeded, so a failed save leaves no "saved" line.
  record_activity(context.services.directories, context.project_folder, "info", "thẻ cuối",
                  "Đã lưu thông tin thẻ cuối video.");
  return encode_result(*stored);
}

// The only failure here is an encoding fault; a plan with issues still succeeds and lists them.
Result<JsonValue> validate_edit_plan(DispatchContext&, PlanValidationParams params) {
  return encode_result(collect_edit_plan_issues(params.plan));
}

Result<JsonValue> save_plan_document(DispatchContext& context, PlanSaveParams params) {
  auto saved = write_final_plan(context.services.directories, context.project_id, params.plan);
  if (!saved) return saved.failure();
  // The reply is the bare path text, not an encoded record. It is computed once and used in both
  // the activity line and the reply.
  const std::string path = path_text(*saved);
  record_activity(
      context.services.directories, context.project_folder, "success", "kế hoạch dựng",
      fill_message("Đã lưu kế hoạch chốt: {} chỗ chuyển ý, {} chữ to, vào {}.",
                   {std::to_string(params.plan.sections.size()), std::to_string(params.plan.hooks.size()), path}));
  return JsonValue(path);
}

Result<JsonValue> render_video_command(DispatchContext& context, RenderParams params) {
  const EngineDirectories& directories = context.services.directories;
  RenderRequest request = std::move(params.request);
  // The card is loaded only when the options ask for one. A load failure returns before any job is
  // registered, so nothing needs undoing.
  if (request.options.end_card) {
    auto card = load_end_card(directories.data_dir);
    if (!card) return card.failure();
    request.end_card = std::move(*card);
  }
  auto registered = register_render_job(context.services.render_jobs, request.job_id);
  if (!registered) return registered.failure();
  // Held in an optional so it can be dropped explicitly before the reply, not at the end of scope.
  std::optional<RenderJobHandle> job(std::move(*registered));
  record_activity(directories, context.project_folder, "info", kRenderArea, "Bắt đầu xuất video.");

  std::error_code error;
  std::optional<std::filesystem::path> sound_folder;
  // The error_code form means a filesystem error counts as no sound folder rather than throwing.
  // The render then runs without sound effects.
  if (std::filesystem::is_directory(directories.sfx_dir, error)) sound_folder = directories.sfx_dir;
  const RenderEnvironment environment{*context.services.tools, sound_folder, render_work_folder(directories.data_dir),
                                      context.stop};
  const EventSink progress(forward_event(context.event_sink));
  // Progress goes to the request's event sink. The cancel flag is the one cancel_render_command
  // sets for this job id.
  auto result = render_video(request, environment, progress, job->cancel_flag());
  // Both outcomes are recorded before the job is released and before the reply is built.
  if (result) {
    record_activity(directories, context.project_folder, "success", kRenderArea,
                    fill_message("Đã xuất video tại {}.", {result->output_path}));
  } else {
    record_activity(directories, context.project_folder, "error", kRenderArea,
                    fill_message("Xuất video thất bại: {}", {result.error()}));
  }
  job.reset();  // before the reply, so that no answer after it counts the job
  if (!result) return result.failure();
  return encode_result(*result);
}

}  // namespace clipmora::arms
