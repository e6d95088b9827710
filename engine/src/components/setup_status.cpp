/*
 * Binds each setup status struct to its camelCase JSON names through record formats marked strict.
 * Each format is built once in a function-local static and returned by reference.
 */
#include "components/setup_status.h"

namespace clipmora {

const JsonRecordFormat<ComponentStatus>& json_record_format(std::type_identity<ComponentStatus>) {
  // installedVersion, latestVersion and sizeBytes are optional because ffmpeg_status leaves them
  // unset when there is no installed entry or no index entry.
  static const JsonRecordFormat<ComponentStatus> format("ComponentStatus", JsonStrictness::strict, {
      required_member("id", &ComponentStatus::id),
      required_member("label", &ComponentStatus::label),
      required_member("ready", &ComponentStatus::ready),
      required_member("source", &ComponentStatus::source),
      optional_member("installedVersion", &ComponentStatus::installed_version),
      optional_member("latestVersion", &ComponentStatus::latest_version),
      optional_member("sizeBytes", &ComponentStatus::size_bytes),
      required_member("updateAvailable", &ComponentStatus::update_available),
  });
  return format;
}

const JsonRecordFormat<SpeechModelStatus>& json_record_format(std::type_identity<SpeechModelStatus>) {
  // sizeBytes is optional because the model may be missing from the index, as when the server
  // could not be reached.
  static const JsonRecordFormat<SpeechModelStatus> format("SpeechModelStatus", JsonStrictness::strict, {
      required_member("model", &SpeechModelStatus::model),
      required_member("ready", &SpeechModelStatus::ready),
      optional_member("sizeBytes", &SpeechModelStatus::size_bytes),
  });
  return format;
}

const JsonRecordFormat<SetupStatus>& json_record_format(std::type_identity<SetupStatus>) {
  // tools and speechModel are nested records of the types whose formats are defined above.
  static const JsonRecordFormat<SetupStatus> format("SetupStatus", JsonStrictness::strict, {
      required_member("tools", &SetupStatus::tools),
      required_member("speechModel", &SetupStatus::speech_model),
      required_member("aiConfigured", &SetupStatus::ai_configured),
      required_member("serverReachable", &SetupStatus::server_reachable),
      required_member("toolsReady", &SetupStatus::tools_ready),
  });
  return format;
}

const JsonRecordFormat<ToolStatus>& json_record_format(std::type_identity<ToolStatus>) {
  // Every ToolStatus field is required, since check_tool_status sets all three.
  static const JsonRecordFormat<ToolStatus> format("ToolStatus", JsonStrictness::strict, {
      required_member("ffmpegAvailable", &ToolStatus::ffmpeg_available),
      required_member("ffprobeAvailable", &ToolStatus::ffprobe_available),
      required_member("aiConfigured", &ToolStatus::ai_configured),
  });
  return format;
}

}  // namespace clipmora
