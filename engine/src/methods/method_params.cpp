/*
 * Gives each method's parameter record its reading format. Each function builds a function-local
 * static JsonRecordFormat on its first call and returns the same reference afterward. C++ makes
 * that first build thread-safe. The format lists each member's JSON key, the field it fills and
 * how it is read: required, optional, defaulted or optional-defaulted. params_from_value reaches
 * these formats through read_json_value, picking the overload by std::type_identity. Keep each
 * list in the struct's declaration order, which the header says an array form of the params
 * follows, or array elements land in the wrong fields.
 */
#include "methods/method_params.h"

namespace clipmora {

// The only record read with defaulted_member. A missing `note` is accepted and leaves the string
// empty, where a required member would fail the whole read with the "Tham số của lệnh" message.
const JsonRecordFormat<ReportParams>& json_record_format(std::type_identity<ReportParams>) {
  static const JsonRecordFormat<ReportParams> format("ReportParams", JsonStrictness::lenient, {
      defaulted_member("note", &ReportParams::note),
  });
  return format;
}

// One record serves several methods. For get_sound_preview the required `id` is a sound-effect id,
// not a project id.
const JsonRecordFormat<ProjectIdParams>& json_record_format(std::type_identity<ProjectIdParams>) {
  static const JsonRecordFormat<ProjectIdParams> format("ProjectIdParams", JsonStrictness::lenient, {
      required_member("id", &ProjectIdParams::id),
  });
  return format;
}

const JsonRecordFormat<DirectoryParams>& json_record_format(std::type_identity<DirectoryParams>) {
  static const JsonRecordFormat<DirectoryParams> format("DirectoryParams", JsonStrictness::lenient, {
      required_member("directory", &DirectoryParams::directory),
  });
  return format;
}

// `limit` is read with json_usize, the reader for counts, though the field is a std::uint64_t. A
// missing limit fails the read instead of defaulting to 0.
const JsonRecordFormat<LimitParams>& json_record_format(std::type_identity<LimitParams>) {
  static const JsonRecordFormat<LimitParams> format("LimitParams", JsonStrictness::lenient, {
      required_member("limit", &LimitParams::limit, json_usize),
  });
  return format;
}

// Both members are required, so an array form must carry the id first and the limit second.
const JsonRecordFormat<ProjectLogParams>& json_record_format(std::type_identity<ProjectLogParams>) {
  static const JsonRecordFormat<ProjectLogParams> format("ProjectLogParams", JsonStrictness::lenient, {
      required_member("id", &ProjectLogParams::id),
      required_member("limit", &ProjectLogParams::limit, json_usize),
  });
  return format;
}

// All three texts are required; an empty string still counts as present.
const JsonRecordFormat<UiLogParams>& json_record_format(std::type_identity<UiLogParams>) {
  static const JsonRecordFormat<UiLogParams> format("UiLogParams", JsonStrictness::lenient, {
      required_member("level", &UiLogParams::level),
      required_member("area", &UiLogParams::area),
      required_member("message", &UiLogParams::message),
  });
  return format;
}

const JsonRecordFormat<PathsParams>& json_record_format(std::type_identity<PathsParams>) {
  static const JsonRecordFormat<PathsParams> format("PathsParams", JsonStrictness::lenient, {
      required_member("paths", &PathsParams::paths),
  });
  return format;
}

// The wire key is camelCase `jobId` while the field is `job_id`. The same split applies to
// `taskId`, `apiKey` and `keyId` below.
const JsonRecordFormat<JobParams>& json_record_format(std::type_identity<JobParams>) {
  static const JsonRecordFormat<JobParams> format("JobParams", JsonStrictness::lenient, {
      required_member("jobId", &JobParams::job_id),
  });
  return format;
}

const JsonRecordFormat<TaskParams>& json_record_format(std::type_identity<TaskParams>) {
  static const JsonRecordFormat<TaskParams> format("TaskParams", JsonStrictness::lenient, {
      required_member("taskId", &TaskParams::task_id),
  });
  return format;
}

const JsonRecordFormat<PathParams>& json_record_format(std::type_identity<PathParams>) {
  static const JsonRecordFormat<PathParams> format("PathParams", JsonStrictness::lenient, {
      required_member("path", &PathParams::path),
  });
  return format;
}

const JsonRecordFormat<ProviderParams>& json_record_format(std::type_identity<ProviderParams>) {
  static const JsonRecordFormat<ProviderParams> format("ProviderParams", JsonStrictness::lenient, {
      required_member("provider", &ProviderParams::provider),
  });
  return format;
}

const JsonRecordFormat<ModelParams>& json_record_format(std::type_identity<ModelParams>) {
  static const JsonRecordFormat<ModelParams> format("ModelParams", JsonStrictness::lenient, {
      required_member("provider", &ModelParams::provider),
      required_member("model", &ModelParams::model),
  });
  return format;
}

// The key text is required. If it has the wrong type, the reading error may quote it, which is why
// params_from_value passes that error through hide_secrets.
const JsonRecordFormat<AddKeyParams>& json_record_format(std::type_identity<AddKeyParams>) {
  static const JsonRecordFormat<AddKeyParams> format("AddKeyParams", JsonStrictness::lenient, {
      required_member("provider", &AddKeyParams::provider),
      required_member("apiKey", &AddKeyParams::api_key),
  });
  return format;
}

const JsonRecordFormat<RemoveKeyParams>& json_record_format(std::type_identity<RemoveKeyParams>) {
  static const JsonRecordFormat<RemoveKeyParams> format("RemoveKeyParams", JsonStrictness::lenient, {
      required_member("provider", &RemoveKeyParams::provider),
      required_member("keyId", &RemoveKeyParams::key_id),
  });
  return format;
}

// `keys` is the only optional member here. Absent, it stays std::nullopt, meaning keep the stored
// keys, which differs from an empty list. `sweepDelayMs` has no json_usize, so it is read by the
// default reader for its 64-bit field.
const JsonRecordFormat<ProviderConfigurationParams>& json_record_format(
    std::type_identity<ProviderConfigurationParams>) {
  static const JsonRecordFormat<ProviderConfigurationParams> format(
      "ProviderConfigurationParams", JsonStrictness::lenient,
      {
          required_member("provider", &ProviderConfigurationParams::provider),
          optional_member("keys", &ProviderConfigurationParams::keys),
          required_member("models", &ProviderConfigurationParams::models),
          required_member("enabled", &ProviderConfigurationParams::enabled),
          required_member("sweepDelayMs", &ProviderConfigurationParams::sweep_delay_ms),
      });
  return format;
}

// The key number is optional and read as a usize. Absent, it stays none, and the header says every
// key is then diagnosed.
const JsonRecordFormat<DiagnoseParams>& json_record_format(std::type_identity<DiagnoseParams>) {
  static const JsonRecordFormat<DiagnoseParams> format("DiagnoseParams", JsonStrictness::lenient, {
      required_member("provider", &DiagnoseParams::provider),
      optional_member("selectedKeyNumber", &DiagnoseParams::selected_key_number, json_usize),
  });
  return format;
}

const JsonRecordFormat<ProviderTestParams>& json_record_format(std::type_identity<ProviderTestParams>) {
  static const JsonRecordFormat<ProviderTestParams> format("ProviderTestParams", JsonStrictness::lenient, {
      required_member("provider", &ProviderTestParams::provider),
      required_member("prompt", &ProviderTestParams::prompt),
      required_member("jsonMode", &ProviderTestParams::json_mode),
  });
  return format;
}

// The only member read with optional_defaulted_member. Per the header, `ids` may be missing from
// an object or left off the end of an array without failing the read.
const JsonRecordFormat<InstallToolsParams>& json_record_format(std::type_identity<InstallToolsParams>) {
  static const JsonRecordFormat<InstallToolsParams> format("InstallToolsParams", JsonStrictness::lenient, {
      optional_defaulted_member("ids", &InstallToolsParams::ids),
  });
  return format;
}

const JsonRecordFormat<ModelInstallParams>& json_record_format(std::type_identity<ModelInstallParams>) {
  static const JsonRecordFormat<ModelInstallParams> format("ModelInstallParams", JsonStrictness::lenient, {
      required_member("model", &ModelInstallParams::model),
  });
  return format;
}

}  // namespace clipmora
