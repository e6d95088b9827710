#include "methods/ai_arms.h"

#include <algorithm>

#include "ai/ai_settings_methods.h"
#include "ai/pair_rotation.h"
#include "ai/prompt_templates.h"
#include "ai/provider_tests.h"
#include "ai/reference_script.h"
#include "core/message_format.h"
#include "core/utf8_text.h"
#include "methods/activity_log.h"
#include "methods/result_encoding.h"
#include "methods/unsupported_method.h"
#include "storage/video_folders.h"
#include "transcripts/video_working_files.h"

namespace clipmora::arms {

namespace {

// What the provider tests work with: the request's services and its end.
AiCallContext ai_call_context(DispatchContext& context) {
  return AiCallContext{context.services.directories, context.services.ai_settings,
                       context.services.successful_pairs, context.stop, pause_unless_stopped(context.stop)};
}

EngineResult<JsonValue> settings_view_result(const EngineResult<AiSettingsView>& view) {
  if (!view) return view.failure();
  return encode_result(*view);
}

}  // namespace

EngineResult<JsonValue> get_ai_settings(DispatchContext& context) {
  return settings_view_result(read_ai_settings_view(context.services.ai_settings));
}

EngineResult<JsonValue> add_ai_api_key(DispatchContext& context, AddKeyParams params) {
  return settings_view_result(add_provider_key(context.services.ai_settings, params.provider, params.api_key));
}

EngineResult<JsonValue> remove_ai_api_key(DispatchContext& context, RemoveKeyParams params) {
  return settings_view_result(remove_provider_key(context.services.ai_settings, params.provider, params.key_id));
}

EngineResult<JsonValue> set_ai_provider_model(DispatchContext& context, ModelParams params) {
  return settings_view_result(set_provider_model(context.services.ai_settings, params.provider, params.model));
}

EngineResult<JsonValue> set_default_ai_provider(DispatchContext& context, ProviderParams params) {
  return settings_view_result(set_default_provider(context.services.ai_settings, params.provider));
}

EngineResult<JsonValue> save_ai_provider_configuration(DispatchContext& context, ProviderConfigurationParams params) {
  return settings_view_result(save_provider_configuration(context.services.ai_settings, params.provider,
                                                          params.keys, params.models, params.enabled,
                                                          params.sweep_delay_ms));
}

// The interface's way to edit keys: its reply holds them in the clear, so
// nothing of it is ever logged or traced.
EngineResult<JsonValue> get_ai_provider_secrets(DispatchContext& context, ProviderParams params) {
  auto secrets = read_provider_secrets(context.services.ai_settings, params.provider);
  if (!secrets) return secrets.failure();
  return encode_result(*secrets);
}

EngineResult<JsonValue> get_prompt_templates(DispatchContext& context) {
  auto templates = list_prompt_templates(context.services.directories.data_dir);
  if (!templates) return templates.failure();
  return encode_result(*templates);
}

EngineResult<JsonValue> test_ai_provider(DispatchContext& context, ProviderParams params) {
  auto result = test_provider_connection(ai_call_context(context), params.provider);
  if (!result) return result.failure();
  return encode_result(*result);
}

EngineResult<JsonValue> run_ai_provider_test(DispatchContext& context, ProviderTestParams params) {
  auto result = run_provider_test(ai_call_context(context), params.provider, params.prompt, params.json_mode);
  if (!result) return result.failure();
  return encode_result(*result);
}

EngineResult<JsonValue> diagnose_ai_provider_keys(DispatchContext& context, DiagnoseParams params) {
  auto report = diagnose_provider_keys(ai_call_context(context), params.provider, params.selected_key_number);
  if (!report) return report.failure();
  return encode_result(*report);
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

EngineResult<JsonValue> save_prompt_template(DispatchContext& context, PromptSaveParams params) {
  std::optional<std::string_view> text;
  if (params.text) text = *params.text;
  if (auto stored = store_prompt_template(context.services.ai_settings, params.kind, text); !stored) {
    return stored.failure();
  }
  const bool reset = !params.text || trim_white_space(*params.text).empty();
  std::string title(prompt_title(params.kind));
  for (char& c : title) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  record_activity(context.services.directories, context.project_folder, "info", "lời dặn AI",
                  fill_message("{} {}.", {reset ? "Đã khôi phục mặc định cho" : "Đã lưu", title}));
  return JsonValue();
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
