#pragma once

// One probed video file: where it is, its name, length, picture, codecs, sound
// and size. Lenient (undeclared members are skipped); every member is required
// but `audioCodec`, which may be absent or `null` (its array element must still
// stand). Written in files with `frameRate` as 0.0 when it is not finite, so the
// file stays readable; the value form writes `null` there.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "json/json_record.h"

namespace clipmora {

struct MediaSource {
  std::string id;  // 16 lower-case hexadecimal characters made by probing
  std::string path;
  std::string name;
  std::uint64_t duration_ms = 0;
  std::uint32_t width = 0;   // 0 when the probe found no picture
  std::uint32_t height = 0;  // 0 when the probe found no picture
  double frame_rate = 0.0;   // frames per second; 0 when the probe found none
  std::string video_codec;
  std::optional<std::string> audio_codec;  // none without an audio stream or its codec name
  bool has_audio = false;
  std::uint64_t size_bytes = 0;

  bool operator==(const MediaSource&) const = default;
};
const JsonRecordFormat<MediaSource>& json_record_format(std::type_identity<MediaSource>);

}  // namespace clipmora
