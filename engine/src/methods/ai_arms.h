#pragma once

// The arms of the AI settings, prompt, provider-test, transcript-correction,
// planning and reference-script methods. Their work is the AI-assistance
// subsystem's (engine/src/ai).

#include "core/engine_result.h"
#include "core/json_value.h"
#include "methods/dispatch_context.h"
#include "methods/document_params.h"
#include "methods/method_params.h"

namespace clipmora::arms {

EngineResult<JsonValue> get_ai_settings(DispatchContext& context);
EngineResult<JsonValue> add_ai_api_key(DispatchContext& context, AddKeyParams params);
EngineResult<JsonValue> remove_ai_api_key(DispatchContext& context, RemoveKeyParams params);
EngineResult<JsonValue> set_ai_provider_model(DispatchContext& context, ModelParams params);
EngineResult<JsonValue> set_default_ai_provider(DispatchContext& context, ProviderParams params);
EngineResult<JsonValue> save_ai_provider_configuration(DispatchContext& context, ProviderConfigurationParams params);
EngineResult<JsonValue> get_ai_provider_secrets(DispatchContext& context, ProviderParams params);
EngineResult<JsonValue> get_prompt_templates(DispatchContext& context);
EngineResult<JsonValue> test_ai_provider(DispatchContext& context, ProviderParams params);
EngineResult<JsonValue> run_ai_provider_test(DispatchContext& context, ProviderTestParams params);
EngineResult<JsonValue> diagnose_ai_provider_keys(DispatchContext& context, DiagnoseParams params);
EngineResult<JsonValue> pause_ai_correction_command(DispatchContext& context, TaskParams params);
EngineResult<JsonValue> resume_ai_correction_command(DispatchContext& context, TaskParams params);
EngineResult<JsonValue> cancel_ai_correction_command(DispatchContext& context, TaskParams params);
EngineResult<JsonValue> read_reference_script_file_command(DispatchContext& context, PathParams params);
EngineResult<JsonValue> save_prompt_template(DispatchContext& context, PromptSaveParams params);
EngineResult<JsonValue> preview_correction_prompt(DispatchContext& context, CorrectionPreviewParams params);
EngineResult<JsonValue> preview_plan_prompt(DispatchContext& context, PlanPreviewParams params);
EngineResult<JsonValue> correct_ai_transcript_command(DispatchContext& context, CorrectionParams params);
EngineResult<JsonValue> save_final_transcript(DispatchContext& context, FinalTranscriptParams params);
EngineResult<JsonValue> create_ai_plan_command(DispatchContext& context, PlanParams params);

}  // namespace clipmora::arms
