/*
 * Holds the method handlers for the AI features; each takes the request's DispatchContext and
 * decoded parameters and returns JSON or a failure. Settings handlers pass through to the
 * ai_settings service and encode the settings view it returns. Task commands act on
 * correction_tasks and answer null. The correction and planning runs log through record_activity
 * and, when a project is open, write working and result files into the project's folders. Failures
 * while writing those files are logged but do not change the reply.
 */
#include "methods/ai_arms.h"

#include <algorithm>

#include "ai/ai_settings_methods.h"
#include "ai/correction_prompt.h"
#include "ai/edit_planning.h"
#include "ai/pair_rotation.h"
#include "ai/plan_request.h"
#include "ai/prompt_templates.h"
#include "ai/provider_tests.h"
#include "ai/reference_script.h"
#include "ai/transcript_correction.h"
#include "core/message_format.h"
#include "core/utf8_text.h"
#include "methods/activity_log.h"
#include "methods/result_encoding.h"
#include "storage/project_file.h"
#include "storage/video_folders.h"
#include "transcripts/sentence_files.h"
#include "transcripts/video_working_files.h"

namespace clipmora::arms {

namespace {

// What the provider tests work with: the request's services and its end.
AiCallContext ai_call_context(DispatchContext& context) {
  // The pause function here is tied to the request's own stop token. The correction command builds
  // its context differently and ties the pause to the task's token.
  return AiCallContext{context.services.directories, context.services.ai_settings,
                       context.services.successful_pairs, context.stop, pause_unless_stopped(context.stop)};
}

// A failure passes through unchanged; otherwise the view is encoded as the reply.
Result<JsonValue> settings_view_result(const Result<AiSettingsView>& view) {
  if (!view) return view.failure();
  return encode_result(*view);
}

// How many of the sentences the corrections changed, as text.
std::string changed_count(const std::vector<AiCorrectedTranscript>& corrections) {
  return std::to_string(std::count_if(corrections.begin(), corrections.end(),
                                      [](const AiCorrectedTranscript& correction) { return correction.changed; }));
}

// Success becomes a JSON null reply.
Result<JsonValue> null_result(const Status& status) {
  if (!status) return status.failure();
  return JsonValue();
}

// Before a correction: each video's working files and its reference script
// (trimmed) as kich-ban.txt. A failure is logged and the next video comes.
void write_correction_working_files(const DispatchContext& context, const CorrectionParams& params) {
  const EngineDirectories& directories = context.services.directories;
  // The lambda returns the first failure among one video's steps, so that video's later steps are
  // skipped while the loop goes on to the next video.
  auto write_video = [&](const AnalyzedSource& video) -> Status {
    // `*context.project_id` requires an open project; the only caller checks this before calling.
    auto working = write_video_transcript_files(directories, *context.project_id, video);
    if (!working) return working.failure();
    const auto script = params.reference_scripts.find(video.source.id);
    // With no script for the video, or a blank one, kich-ban.txt is not written and the step
    // counts as a success.
    if (script == params.reference_scripts.end()) return {};
    const std::string_view text = trim_white_space(script->second);
    if (text.empty()) return {};
    auto folder = ensure_video_folder(directories, *context.project_id, video.source);
    if (!folder) return folder.failure();
    return write_working_file(*folder / "kich-ban.txt", text);
  };
  for (const auto& video : params.analysis.sources) {
    if (auto written = write_video(video); !written) {
      record_activity(directories, context.project_folder, "error", "sửa lỗi lời thoại", written.error());
    }
  }
}

// After a correction: each video's corrected sentences as transcript-ai.*. A
// failure is logged and the next video comes.
void write_corrected_transcripts(const DispatchContext& context, const ProjectAnalysis& analysis,
                                 const std::vector<AiCorrectedTranscript>& corrections) {
  const EngineDirectories& directories = context.services.directories;
  for (const auto& video : analysis.sources) {
    const auto sentences = final_sentences(video, corrections);
    auto folder = ensure_video_folder(directories, *context.project_id, video.source);
    // A folder failure is turned into a Status so both kinds of failure reach the same log call.
    Status written =
        folder ? write_sentence_files(*folder, "transcript-ai", sentences) : Status(folder.failure());
    if (!written) record_activity(directories, context.project_folder, "error", "sửa lỗi lời thoại", written.error());
  }
}

}  // namespace

Result<JsonValue> get_ai_settings(DispatchContext& context) {
  return settings_view_result(read_ai_settings_view(context.services.ai_settings));
}

// Each settings edit replies with the settings view as it stands after the change.
Result<JsonValue> add_ai_api_key(DispatchContext& context, AddKeyParams params) {
  return settings_view_result(add_provider_key(context.services.ai_settings, params.provider, params.api_key));
}

Result<JsonValue> remove_ai_api_key(DispatchContext& context, RemoveKeyParams params) {
  return settings_view_result(remove_provider_key(context.services.ai_settings, params.provider, params.key_id));
}

Result<JsonValue> set_ai_provider_model(DispatchContext& context, ModelParams params) {
  return settings_view_result(set_provider_model(context.services.ai_settings, params.provider, params.model));
}

Result<JsonValue> set_default_ai_provider(DispatchContext& context, ProviderParams params) {
  return settings_view_result(set_default_provider(context.services.ai_settings, params.provider));
}

Result<JsonValue> save_ai_provider_configuration(DispatchContext& context, ProviderConfigurationParams params) {
  return settings_view_result(save_provider_configuration(context.services.ai_settings, params.provider,
                                                          params.keys, params.models, params.enabled,
                                                          params.sweep_delay_ms));
}

// The interface's way to edit keys: its reply holds them in the clear, so
// nothing of it is ever logged or traced.
Result<JsonValue> get_ai_provider_secrets(DispatchContext& context, ProviderParams params) {
  auto secrets = read_provider_secrets(context.services.ai_settings, params.provider);
  if (!secrets) return secrets.failure();
  return encode_result(*secrets);
}

Result<JsonValue> get_prompt_templates(DispatchContext& context) {
  auto templates = list_prompt_templates(context.services.directories.data_dir);
  if (!templates) return templates.failure();
  return encode_result(*templates);
}

Result<JsonValue> test_ai_provider(DispatchContext& context, ProviderParams params) {
  // The provider tests use the request's stop token through ai_call_context.
  auto result = test_provider_connection(ai_call_context(context), params.provider);
  if (!result) return result.failure();
  return encode_result(*result);
}

Result<JsonValue> run_ai_provider_test(DispatchContext& context, ProviderTestParams params) {
  auto result = run_provider_test(ai_call_context(context), params.provider, params.prompt, params.json_mode);
  if (!result) return result.failure();
  return encode_result(*result);
}

Result<JsonValue> diagnose_ai_provider_keys(DispatchContext& context, DiagnoseParams params) {
  auto report = diagnose_provider_keys(ai_call_context(context), params.provider, params.selected_key_number);
  if (!report) return report.failure();
  return encode_result(*report);
}

Result<JsonValue> pause_ai_correction_command(DispatchContext& context, TaskParams params) {
  return null_result(pause_correction_task(context.services.correction_tasks, params.task_id));
}

Result<JsonValue> resume_ai_correction_command(DispatchContext& context, TaskParams params) {
  return null_result(resume_correction_task(context.services.correction_tasks, params.task_id));
}

Result<JsonValue> cancel_ai_correction_command(DispatchContext& context, TaskParams params) {
  return null_result(cancel_correction_task(context.services.correction_tasks, params.task_id));
}

// The context goes unused here: the reply is the script text read from the given path.
Result<JsonValue> read_reference_script_file_command(DispatchContext&, PathParams params) {
  auto script = read_reference_script_file(params.path);
  if (!script) return script.failure();
  return JsonValue(std::move(*script));
}

Result<JsonValue> save_prompt_template(DispatchContext& context, PromptSaveParams params) {
  // `text` views into params.text, which lives until the end of this function.
  std::optional<std::string_view> text;
  if (params.text) text = *params.text;
  if (auto stored = store_prompt_template(context.services.ai_settings, params.kind, text); !stored) {
    return stored.failure();
  }
  // A blank text counts as a reset for the log message even though it was stored as given. For
  // example, "   " logs the reset wording.
  const bool reset = !params.text || trim_white_space(*params.text).empty();
  std::string title(prompt_title(params.kind));
  // ASCII lower-casing lets the title sit in the middle of the log sentence.
  for (char& c : title) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  record_activity(context.services.directories, context.project_folder, "info", "lời dặn AI",
                  fill_message("{} {}.", {reset ? "Đã khôi phục mặc định cho" : "Đã lưu", title}));
  return JsonValue();
}

Result<JsonValue> preview_correction_prompt(DispatchContext& context, CorrectionPreviewParams params) {
  auto preview = build_correction_prompt_preview(context.services.directories, context.project_id, params.analysis,
                                                 params.reference_scripts);
  if (!preview) return preview.failure();
  return encode_result(*preview);
}

Result<JsonValue> preview_plan_prompt(DispatchContext& context, PlanPreviewParams params) {
  auto preview = build_plan_prompt_preview(context.services.directories, context.project_id, params.analysis,
                                           params.corrections, params.instructions);
  if (!preview) return preview.failure();
  return encode_result(*preview);
}

Result<JsonValue> correct_ai_transcript_command(DispatchContext& context, CorrectionParams params) {
  // Registration comes first: if it fails, no working file is written and no correction runs.
  auto registration = register_correction_task(context.services.correction_tasks, params.task_id);
  if (!registration) return registration.failure();
  // Working files are written before the run starts, so they exist even if the correction fails or
  // is stopped.
  if (context.project_id) write_correction_working_files(context, params);

  // A cancel also cuts short the pause after a failed pair.
  CorrectionTaskControl& control = registration->control();
  // context.stop stays the request's token; only the pause follows the task's token.
  const AiCallContext ai{context.services.directories, context.services.ai_settings,
                         context.services.successful_pairs, context.stop, pause_unless_stopped(control.stop_token())};
  auto run = correct_transcripts(ai, params.analysis, params.reference_scripts, context.project_id,
                                 context.event_sink, control);
  if (!run) {
    // A stop is recognised by comparing the message text, and it is logged as information rather
    // than as an error.
    if (run.error() == kCorrectionStoppedMessage) {
      record_activity(context.services.directories, context.project_folder, "info", "sửa lời", run.error());
    } else {
      record_activity(context.services.directories, context.project_folder, "error", "sửa lời",
                      fill_message("Lượt sửa lỗi lời thoại thất bại: {}", {run.error()}));
    }
    return run.failure();
  }
  record_activity(context.services.directories, context.project_folder, "success", "sửa lời",
                  fill_message("Đã soát {} câu, sửa {} câu bằng {}/{}.",
                               {std::to_string(run->corrections.size()), changed_count(run->corrections),
                                run->provider, run->model}));
  // The corrected files are written after the success entry is logged. Failures there are only
  // logged, and the reply is still the run's result.
  if (context.project_id) write_corrected_transcripts(context, params.analysis, run->corrections);
  return encode_result(*run);
}

// The final sentences of every video, written whole even for an incomplete
// set: a video without corrections keeps its recognised text.
Result<JsonValue> save_final_transcript(DispatchContext& context, FinalTranscriptParams params) {
  if (!context.project_id) return fail("Cần mở dự án trước khi lưu lời thoại.");
  auto written =
      write_final_transcripts(context.services.directories, *context.project_id, params.analysis.sources, params.corrections);
  if (!written) return written.failure();
  auto videos = project_videos_directory(context.services.directories, *context.project_id);
  if (!videos) return videos.failure();
  // The reply is the project's videos folder as text.
  const std::string folder = path_text(*videos);
  record_activity(context.services.directories, context.project_folder, "success", "sửa lỗi lời thoại",
                  fill_message("Đã lưu bản chốt lời thoại ({} câu đã sửa) vào {}.",
                               {changed_count(params.corrections), folder}));
  return JsonValue(folder);
}

Result<JsonValue> create_ai_plan_command(DispatchContext& context, PlanParams params) {
  const EngineDirectories& directories = context.services.directories;
  const auto log = [&](std::string_view level, std::string_view message) {
    record_activity(directories, context.project_folder, level, "kế hoạch dựng", message);
  };
  log("info", "Bắt đầu lập kế hoạch dựng.");
  // Final transcripts are written before planning; a write failure is logged and planning still
  // runs.
  if (context.project_id) {
    auto written = write_final_transcripts(directories, *context.project_id, params.analysis.sources, params.corrections);
    if (!written) log("error", written.error());
  }
  auto planned = create_edit_plan(ai_call_context(context), PlanningRequest{params.analysis, params.corrections,
                                                                           params.instructions, params.remove_silence,
                                                                           context.project_id});
  if (!planned) {
    log("error", fill_message("Lập kế hoạch dựng thất bại: {}", {planned.error()}));
    return planned.failure();
  }
  if (context.project_id) {
    save_ai_plan_files(directories, *context.project_id, planned->plan);
    // The prompt that was sent is saved in the project. A failure to save it is only logged.
    auto written = write_project_file(directories, *context.project_id, "ke-hoach/lenh-gui-ai.txt", planned->prompt);
    if (!written) log("error", written.error());
  }
  // The success entry counts the plan's segments and names the model that answered.
  log("success", fill_message("Đã nhận kế hoạch dựng gồm {} đoạn từ {}.",
                              {std::to_string(planned->plan.segments.size()), planned->model}));
  return encode_result(*planned);
}

}  // namespace clipmora::arms
