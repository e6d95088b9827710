/*
 * Answers the setup and component methods by handing each one to the components subsystem,
 * together with the shared services and the request's stop token. Installs forward their download
 * progress to the request's event sink. install_tools answers with a freshly collected setup
 * status, and install_speech_model answers with true. Whether AI counts as configured is read from
 * the stored AI settings.
 */
#include "methods/component_arms.h"

#include "ai/key_model_pairs.h"
#include "components/download_progress.h"
#include "components/setup_check.h"
#include "components/speech_models.h"
#include "methods/result_encoding.h"

namespace clipmora::arms {
namespace {

bool ai_configured(const DispatchContext& context) { return is_ai_configured(context.services.ai_settings); }

}  // namespace

SetupStatus current_setup_status(const DispatchContext& context) {
  const EngineServices& services = context.services;
  return collect_setup_status(services.directories, services.update_client, *services.tools, ai_configured(context),
                              context.stop);
}

Result<JsonValue> get_setup_status(DispatchContext& context) {
  return encode_result(current_setup_status(context));
}

Result<JsonValue> get_tool_status(DispatchContext& context) {
  return encode_result(check_tool_status(*context.services.tools, ai_configured(context), context.stop));
}

Result<JsonValue> install_tools(DispatchContext& context, InstallToolsParams params) {
  auto installed = context.services.tool_installer.install_tools(
      params.ids, forward_download_progress(context.event_sink), context.stop);
  if (!installed) return installed.failure();
  // The status is collected again after installing, so the answer reflects the tools just
  // installed.
  return encode_result(current_setup_status(context));
}

Result<JsonValue> install_speech_model(DispatchContext& context, ModelInstallParams params) {
  auto installed = install_speech_model_files(context.services.directories, context.services.component_installer,
                                              params.model, forward_download_progress(context.event_sink),
                                              context.stop);
  // An install failure passes up unchanged.
  if (!installed) return installed.failure();
  return JsonValue(true);
}

}  // namespace clipmora::arms
