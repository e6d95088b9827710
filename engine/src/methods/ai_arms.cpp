#include "methods/ai_arms.h"

#include <algorithm>

#include "ai/reference_script.h"
#include "core/message_format.h"
#include "core/utf8_text.h"
#include "methods/activity_log.h"
#include "methods/unsupported_method.h"
#include "storage/video_folders.h"
#include "transcripts/video_working_files.h"

namespace clipmora::arms {

EngineResult<JsonValue> get_ai_settings(DispatchContext& context) { return unsupported_method(context); }

EngineResult<JsonValue> add_ai_api_key(DispatchContext& context, AddKeyParams) { return unsupported_method(context); }

EngineResult<JsonValue> remove_ai_api_key(DispatchContext& context, RemoveKeyParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> set_ai_provider_model(DispatchContext& context, ModelParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> set_default_ai_provider(DispatchContext& context, ProviderParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> save_ai_provider_configuration(DispatchContext& context, ProviderConfigurationParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> get_ai_provider_secrets(DispatchContext& context, ProviderParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> get_prompt_templates(DispatchContext& context) { return unsupported_method(context); }

EngineResult<JsonValue> test_ai_provider(DispatchContext& context, ProviderParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> run_ai_provider_test(DispatchContext& context, ProviderTestParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> diagnose_ai_provider_keys(DispatchContext& context, DiagnoseParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> pause_ai_correction_command(DispatchContext& context, TaskParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> resume_ai_correction_command(DispatchContext& context, TaskParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> cancel_ai_correction_command(DispatchContext& context, TaskParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> read_reference_script_file_command(DispatchContext&, PathParams params) {
  auto script = read_reference_script_file(params.path);
  if (!script) return script.failure();
  return JsonValue(std::move(*script));
}

EngineResult<JsonValue> save_prompt_template(DispatchContext& context, PromptSaveParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> preview_correction_prompt(DispatchContext& context, CorrectionPreviewParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> preview_plan_prompt(DispatchContext& context, PlanPreviewParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> correct_ai_transcript_command(DispatchContext& context, CorrectionParams) {
  return unsupported_method(context);
}

// The final sentences of every video, written whole even for an incomplete
// set: a video without corrections keeps its recognised text.
EngineResult<JsonValue> save_final_transcript(DispatchContext& context, FinalTranscriptParams params) {
  if (!context.project_id) return fail("Cần mở dự án trước khi lưu lời thoại.");
  auto written =
      write_final_transcripts(context.services.directories, *context.project_id, params.analysis.sources, params.corrections);
  if (!written) return written.failure();
  auto videos = project_videos_directory(context.services.directories, *context.project_id);
  if (!videos) return videos.failure();
  const std::string folder = path_text(*videos);
  const auto changed = std::count_if(params.corrections.begin(), params.corrections.end(),
                                     [](const AiCorrectedTranscript& correction) { return correction.changed; });
  record_activity(context.services.directories, context.project_folder, "success", "sửa lỗi lời thoại",
                  fill_message("Đã lưu bản chốt lời thoại ({} câu đã sửa) vào {}.", {std::to_string(changed), folder}));
  return JsonValue(folder);
}

EngineResult<JsonValue> create_ai_plan_command(DispatchContext& context, PlanParams) {
  return unsupported_method(context);
}

}  // namespace clipmora::arms
