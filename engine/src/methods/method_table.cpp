/*
 * Maps each method name to the arm that serves it, through one static unordered_map built on the
 * first lookup. Arms that take a parameter record are wrapped by with_params. It deduces the
 * record type from the arm's signature, moves the request's params out of the context and reads
 * them through params_from_value before running the arm. Arms that take only the context are
 * stored as they are. find_method_arm matches the exact name and gives nullptr for an unknown one,
 * leaving the reply for that case to its caller.
 */
#include "methods/method_table.h"

#include <unordered_map>
#include <utility>

#include "methods/ai_arms.h"
#include "methods/app_arms.h"
#include "methods/component_arms.h"
#include "methods/media_arms.h"
#include "methods/params_reading.h"
#include "methods/render_arms.h"
#include "methods/storage_arms.h"

namespace clipmora {
namespace {

// Declared but never defined, so with_params compiles only for arms of the form
// Result<JsonValue>(*)(DispatchContext&, Params). Any other signature is a compile-time error
// rather than a runtime one.
template <class Arm>
struct ArmParams;
// Pulls the record type out of the arm's pointer type. For arms::probe_media_files, Params is
// PathsParams.
template <class Params>
struct ArmParams<Result<JsonValue> (*)(DispatchContext&, Params)> {
  using type = Params;
};

// The arm of a method with a parameter record: the record is read first, and
// a reading failure answers without running the arm's work.
template <auto arm>
Result<JsonValue> with_params(DispatchContext& context) {
  using Params = typename ArmParams<decltype(arm)>::type;
  // std::exchange leaves a null JsonValue in context.params and hands the original to the reader
  // without copying it. The arm therefore sees null there and must use the record it is given.
  auto params = params_from_value<Params>(context.method, std::exchange(context.params, JsonValue()));
  // The failure already holds the method name and the hidden-secrets reading error. The arm's work
  // never starts.
  if (!params) return params.failure();
  // The record is passed by value, so the arm owns it and may move its members out.
  return arm(context, std::move(params).value());
}

// The keys are string literals, which live for the whole program, so the string_view keys never
// dangle. A name repeated in this list would keep only its first arm, because unordered_map's list
// constructor skips a key it already holds.
const std::unordered_map<std::string_view, MethodArm>& method_arms() {
  static const std::unordered_map<std::string_view, MethodArm> table = {
      {"get_app_info", arms::get_app_info},
      {"get_app_logs", with_params<arms::get_app_logs>},
      {"get_end_card", arms::get_end_card},
      {"install_tools", with_params<arms::install_tools>},
      {"record_ui_log", with_params<arms::record_ui_log>},
      {"save_end_card", with_params<arms::save_end_card>},
      {"add_ai_api_key", with_params<arms::add_ai_api_key>},
      {"get_tool_status", arms::get_tool_status},
      {"get_ai_settings", arms::get_ai_settings},
      {"get_setup_status", arms::get_setup_status},
      {"test_ai_provider", with_params<arms::test_ai_provider>},
      {"read_project_log", with_params<arms::read_project_log>},
      {"send_error_report", with_params<arms::send_error_report>},
      {"remove_ai_api_key", with_params<arms::remove_ai_api_key>},
      {"probe_media_files", with_params<arms::probe_media_files>},
      {"get_sound_library", arms::get_sound_library},
      {"get_sound_preview", with_params<arms::get_sound_preview>},
      {"validate_edit_plan", with_params<arms::validate_edit_plan>},
      {"save_plan_document", with_params<arms::save_plan_document>},
      {"preview_plan_prompt", with_params<arms::preview_plan_prompt>},
      {"install_speech_model", with_params<arms::install_speech_model>},
      {"run_ai_provider_test", with_params<arms::run_ai_provider_test>},
      {"render_video_command", with_params<arms::render_video_command>},
      {"get_storage_settings", arms::get_storage_settings},
      {"get_prompt_templates", arms::get_prompt_templates},
      {"save_prompt_template", with_params<arms::save_prompt_template>},
      {"get_videos_directory", with_params<arms::get_videos_directory>},
      {"set_ai_provider_model", with_params<arms::set_ai_provider_model>},
      {"cancel_render_command", with_params<arms::cancel_render_command>},
      {"save_project_document", with_params<arms::save_project_document>},
      {"load_project_document", with_params<arms::load_project_document>},
      {"set_storage_directory", with_params<arms::set_storage_directory>},
      {"save_final_transcript", with_params<arms::save_final_transcript>},
      {"get_project_directory", with_params<arms::get_project_directory>},
      {"create_ai_plan_command", with_params<arms::create_ai_plan_command>},
      {"list_project_documents", arms::list_project_documents},
      {"open_storage_directory", arms::open_storage_directory},
      {"open_project_directory", with_params<arms::open_project_directory>},
      {"set_default_ai_provider", with_params<arms::set_default_ai_provider>},
      {"get_ai_provider_secrets", with_params<arms::get_ai_provider_secrets>},
      {"analyze_project_command", with_params<arms::analyze_project_command>},
      {"delete_project_document", with_params<arms::delete_project_document>},
      {"reset_storage_directory", arms::reset_storage_directory},
      {"open_app_logs_directory", arms::open_app_logs_directory},
      {"diagnose_ai_provider_keys", with_params<arms::diagnose_ai_provider_keys>},
      {"preview_correction_prompt", with_params<arms::preview_correction_prompt>},
      {"pause_ai_correction_command", with_params<arms::pause_ai_correction_command>},
      {"resume_ai_correction_command", with_params<arms::resume_ai_correction_command>},
      {"cancel_ai_correction_command", with_params<arms::cancel_ai_correction_command>},
      {"correct_ai_transcript_command", with_params<arms::correct_ai_transcript_command>},
      {"save_ai_provider_configuration", with_params<arms::save_ai_provider_configuration>},
      {"open_transcript_directory_command", with_params<arms::open_transcript_directory_command>},
      {"export_project_transcripts_command", with_params<arms::export_project_transcripts_command>},
      {"read_reference_script_file_command", with_params<arms::read_reference_script_file_command>},
  };
  return table;
}

}  // namespace

// The first call builds the table; C++ makes that static initialization thread-safe.
MethodArm find_method_arm(std::string_view name) {
  const auto& table = method_arms();
  auto found = table.find(name);
  // nullptr marks an unknown method. The comparison is byte for byte, so "Get_App_Info" or a name
  // with trailing spaces is not found.
  return found == table.end() ? nullptr : found->second;
}

}  // namespace clipmora
