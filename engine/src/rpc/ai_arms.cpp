/*
 * Holds the handlers for requests about AI settings, provider keys, prompt templates, transcript
 * correction and plan creation. Each takes the dispatch context and a parameter struct, leaves the
 * parameters unread, and returns whatever unsupported_method gives for that context.
 */
#include "rpc/ai_arms.h"

#include "rpc/unsupported_method.h"

namespace clipmora::arms {

// Takes no parameter struct; only the context is passed on.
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

// The provider is not read here; the result is unsupported_method's alone.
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

// Pause, resume and cancel all leave the task parameters unused.
EngineResult<JsonValue> pause_ai_correction_command(DispatchContext& context, TaskParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> resume_ai_correction_command(DispatchContext& context, TaskParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> cancel_ai_correction_command(DispatchContext& context, TaskParams) {
  return unsupported_method(context);
}

// The path parameter is not used here.
EngineResult<JsonValue> read_reference_script_file_command(DispatchContext& context, PathParams) {
  return unsupported_method(context);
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

// The correction parameters are dropped; nothing here touches a transcript.
EngineResult<JsonValue> correct_ai_transcript_command(DispatchContext& context, CorrectionParams) {
  return unsupported_method(context);
}

EngineResult<JsonValue> save_final_transcript(DispatchContext& context, FinalTranscriptParams) {
  return unsupported_method(context);
}

// The plan parameters are dropped as well; the reply again comes from unsupported_method.
EngineResult<JsonValue> create_ai_plan_command(DispatchContext& context, PlanParams) {
  return unsupported_method(context);
}

}  // namespace clipmora::arms
