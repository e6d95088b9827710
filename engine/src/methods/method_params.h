#pragma once

// The parameter records of the methods whose arguments are plain texts,
// numbers, flags and lists. Each is lenient (undeclared members such as
// `projectId` are skipped) and read as an object or as an array of its members
// in declaration order. Counts and indexes read as "usize", other 64-bit
// numbers as "u64".

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "json/json_record.h"

namespace clipmora {

// send_error_report
struct ReportParams {
  std::string note;  // may be absent: empty
};
const JsonRecordFormat<ReportParams>& json_record_format(std::type_identity<ReportParams>);

// load_project_document, delete_project_document, get_project_directory,
// open_project_directory, get_videos_directory; get_sound_preview (a sound id)
struct ProjectIdParams {
  std::string id;
};
const JsonRecordFormat<ProjectIdParams>& json_record_format(std::type_identity<ProjectIdParams>);

// set_storage_directory, open_transcript_directory_command
struct DirectoryParams {
  std::string directory;
};
const JsonRecordFormat<DirectoryParams>& json_record_format(std::type_identity<DirectoryParams>);

// get_app_logs
struct LimitParams {
  std::uint64_t limit = 0;
};
const JsonRecordFormat<LimitParams>& json_record_format(std::type_identity<LimitParams>);

// read_project_log
struct ProjectLogParams {
  std::string id;
  std::uint64_t limit = 0;
};
const JsonRecordFormat<ProjectLogParams>& json_record_format(std::type_identity<ProjectLogParams>);

// record_ui_log
struct UiLogParams {
  std::string level;
  std::string area;
  std::string message;
};
const JsonRecordFormat<UiLogParams>& json_record_format(std::type_identity<UiLogParams>);

// probe_media_files
struct PathsParams {
  std::vector<std::string> paths;
};
const JsonRecordFormat<PathsParams>& json_record_format(std::type_identity<PathsParams>);

// cancel_render_command
struct JobParams {
  std::string job_id;
};
const JsonRecordFormat<JobParams>& json_record_format(std::type_identity<JobParams>);

// pause_ai_correction_command, resume_ai_correction_command,
// cancel_ai_correction_command
struct TaskParams {
  std::string task_id;
};
const JsonRecordFormat<TaskParams>& json_record_format(std::type_identity<TaskParams>);

// read_reference_script_file_command
struct PathParams {
  std::string path;
};
const JsonRecordFormat<PathParams>& json_record_format(std::type_identity<PathParams>);

// get_ai_provider_secrets, set_default_ai_provider, test_ai_provider
struct ProviderParams {
  std::string provider;
};
const JsonRecordFormat<ProviderParams>& json_record_format(std::type_identity<ProviderParams>);

// set_ai_provider_model
struct ModelParams {
  std::string provider;
  std::string model;
};
const JsonRecordFormat<ModelParams>& json_record_format(std::type_identity<ModelParams>);

// add_ai_api_key
struct AddKeyParams {
  std::string provider;
  std::string api_key;
};
const JsonRecordFormat<AddKeyParams>& json_record_format(std::type_identity<AddKeyParams>);

// remove_ai_api_key
struct RemoveKeyParams {
  std::string provider;
  std::string key_id;
};
const JsonRecordFormat<RemoveKeyParams>& json_record_format(std::type_identity<RemoveKeyParams>);

// save_ai_provider_configuration
struct ProviderConfigurationParams {
  std::string provider;
  std::optional<std::vector<std::string>> keys;  // none: keep the stored keys
  std::vector<std::string> models;
  bool enabled = false;
  std::uint64_t sweep_delay_ms = 0;
};
const JsonRecordFormat<ProviderConfigurationParams>& json_record_format(
    std::type_identity<ProviderConfigurationParams>);

// diagnose_ai_provider_keys
struct DiagnoseParams {
  std::string provider;
  std::optional<std::uint64_t> selected_key_number;  // none: every key
};
const JsonRecordFormat<DiagnoseParams>& json_record_format(std::type_identity<DiagnoseParams>);

// run_ai_provider_test
struct ProviderTestParams {
  std::string provider;
  std::string prompt;
  bool json_mode = false;
};
const JsonRecordFormat<ProviderTestParams>& json_record_format(std::type_identity<ProviderTestParams>);

// install_tools
struct InstallToolsParams {
  std::optional<std::vector<std::string>> ids;  // may be absent or left off an array
};
const JsonRecordFormat<InstallToolsParams>& json_record_format(std::type_identity<InstallToolsParams>);

// install_speech_model
struct ModelInstallParams {
  std::string model;
};
const JsonRecordFormat<ModelInstallParams>& json_record_format(std::type_identity<ModelInstallParams>);

}  // namespace clipmora
