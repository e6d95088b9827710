#pragma once

// Whether the engine can work: the full setup picture, and the quick check of
// the tools and the AI configuration.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "json/json_record.h"

namespace clipmora {

struct ComponentStatus {
  std::string id;
  std::string label;
  bool ready = false;
  std::string source;  // "installed", "system" or "missing"
  std::optional<std::string> installed_version;
  std::optional<std::string> latest_version;
  std::optional<std::uint64_t> size_bytes;
  bool update_available = false;
};
const JsonRecordFormat<ComponentStatus>& json_record_format(std::type_identity<ComponentStatus>);

struct SpeechModelStatus {
  std::string model;
  bool ready = false;
  std::optional<std::uint64_t> size_bytes;
};
const JsonRecordFormat<SpeechModelStatus>& json_record_format(std::type_identity<SpeechModelStatus>);

struct SetupStatus {
  std::vector<ComponentStatus> tools;
  SpeechModelStatus speech_model;
  bool ai_configured = false;
  bool server_reachable = false;
  bool tools_ready = false;
};
const JsonRecordFormat<SetupStatus>& json_record_format(std::type_identity<SetupStatus>);

struct ToolStatus {
  bool ffmpeg_available = false;
  bool ffprobe_available = false;
  bool ai_configured = false;
};
const JsonRecordFormat<ToolStatus>& json_record_format(std::type_identity<ToolStatus>);

}  // namespace clipmora
