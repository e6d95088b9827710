/*
 * Declares the arms of the AI methods. Each takes the request's DispatchContext, which holds the
 * services, event sink and stop token. Methods with parameters also take their parameter record by
 * value. Each completes with a JsonValue result or a failure. Records that carry engine documents
 * come from document_params.h; the rest come from method_params.h.
 */
#pragma once

// The arms of the AI settings, prompt, provider-test, transcript-correction,
// planning and reference-script methods. Their work is the AI-assistance
// subsystem's (engine/src/ai).

#include "core/result.h"
#include "core/json_value.h"
#include "methods/dispatch_context.h"
#include "methods/document_params.h"
#include "methods/method_params.h"

namespace clipmora::arms {

Result<JsonValue> get_ai_settings(DispatchContext& context);
Result<JsonValue> add_ai_api_key(DispatchContext& context, AddKeyParams params);
Result<JsonValue> remove_ai_api_key(DispatchContext& context, RemoveKeyParams params);
Result<JsonValue> set_ai_provider_model(DispatchContext& context, ModelParams params);
Result<JsonValue> set_default_ai_provider(DispatchContext& context, ProviderParams params);
Result<JsonValue> save_ai_provider_configuration(DispatchContext& context, ProviderConfigurationParams params);
Result<JsonValue> get_ai_provider_secrets(DispatchContext& context, ProviderParams params);
Result<JsonValue> get_prompt_templates(DispatchContext& context);
Result<JsonValue> test_ai_provider(DispatchContext& context, ProviderParams params);
Result<JsonValue> run_ai_provider_test(DispatchContext& context, ProviderTestParams params);
Result<JsonValue> diagnose_ai_provider_keys(DispatchContext& context, DiagnoseParams params);
// Pause, resume and cancel take a TaskParams. The correction itself is started by
// correct_ai_transcript_command, which receives its task id in CorrectionParams::task_id.
Result<JsonValue> pause_ai_correction_command(DispatchContext& context, TaskParams params);
Result<JsonValue> resume_ai_correction_command(DispatchContext& context, TaskParams params);
Result<JsonValue> cancel_ai_correction_command(DispatchContext& context, TaskParams params);
Result<JsonValue> read_reference_script_file_command(DispatchContext& context, PathParams params);
Result<JsonValue> save_prompt_template(DispatchContext& context, PromptSaveParams params);
// The two preview arms take the same documents as correct_ai_transcript_command and
// create_ai_plan_command, without the task id and the silence-removal flag.
Result<JsonValue> preview_correction_prompt(DispatchContext& context, CorrectionPreviewParams params);
Result<JsonValue> preview_plan_prompt(DispatchContext& context, PlanPreviewParams params);
Result<JsonValue> correct_ai_transcript_command(DispatchContext& context, CorrectionParams params);
Result<JsonValue> save_final_transcript(DispatchContext& context, FinalTranscriptParams params);
Result<JsonValue> create_ai_plan_command(DispatchContext& context, PlanParams params);

}  // namespace clipmora::arms
