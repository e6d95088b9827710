/*
 * Builds the lenient JSON table for MediaSource, so undeclared members are skipped rather than
 * refused.
 */
#include "formats/media_source.h"

#include "json/json_saved_float.h"

namespace clipmora {

const JsonRecordFormat<MediaSource>& json_record_format(std::type_identity<MediaSource>) {
  // Only audioCodec may be absent or null; frameRate passes through json_saved_float, so a
  // non-finite rate is saved as 0.0 in files and null in the value form. Every other member must
  // be present.
  static const JsonRecordFormat<MediaSource> format("MediaSource", JsonStrictness::lenient, {
      required_member("id", &MediaSource::id),
      required_member("path", &MediaSource::path),
      required_member("name", &MediaSource::name),
      required_member("durationMs", &MediaSource::duration_ms),
      required_member("width", &MediaSource::width),
      required_member("height", &MediaSource::height),
      required_member("frameRate", &MediaSource::frame_rate, json_saved_float),
      required_member("videoCodec", &MediaSource::video_codec),
      optional_member("audioCodec", &MediaSource::audio_codec),
      required_member("hasAudio", &MediaSource::has_audio),
      required_member("sizeBytes", &MediaSource::size_bytes),
  });
  return format;
}

}  // namespace clipmora
