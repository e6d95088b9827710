#pragma once

// What the engine reads of ffprobe's JSON report: its `streams` and its
// `format`. Member names are ffprobe's own (snake_case); every record is
// lenient, since ffprobe prints many members the engine does not use. The
// numbers ffprobe writes as texts (duration, size, frame rates) stay texts
// here; probing interprets them.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "json/json_record.h"

namespace clipmora {

// Every member optional: absent or `null` gives none.
struct ProbeStream {
  std::optional<std::string> codec_type;  // "video", "audio", ...
  std::optional<std::string> codec_name;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<std::string> avg_frame_rate;  // such as "30000/1001"
  std::optional<std::string> r_frame_rate;

  bool operator==(const ProbeStream&) const = default;
};
const JsonRecordFormat<ProbeStream>& json_record_format(std::type_identity<ProbeStream>);

struct ProbeFormat {
  std::optional<std::string> duration;  // seconds, such as "12.345000"
  std::optional<std::string> size;      // bytes

  bool operator==(const ProbeFormat&) const = default;
};
const JsonRecordFormat<ProbeFormat>& json_record_format(std::type_identity<ProbeFormat>);

// The whole report, as read from ffprobe's standard output.
struct ProbeOutput {
  std::vector<ProbeStream> streams;
  ProbeFormat format;

  bool operator==(const ProbeOutput&) const = default;
};
const JsonRecordFormat<ProbeOutput>& json_record_format(std::type_identity<ProbeOutput>);

}  // namespace clipmora
