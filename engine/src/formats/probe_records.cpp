/*
 * Builds the lenient tables for the parts of ffprobe's report the engine reads, so the many
 * members ffprobe prints and the engine ignores are skipped.
 */
#include "formats/probe_records.h"

namespace clipmora {

const JsonRecordFormat<ProbeStream>& json_record_format(std::type_identity<ProbeStream>) {
  // Each member may be missing; a stream without codec_type, for instance, still reads, with none
  // there.
  static const JsonRecordFormat<ProbeStream> format("ProbeStream", JsonStrictness::lenient, {
      optional_member("codec_type", &ProbeStream::codec_type),
      optional_member("codec_name", &ProbeStream::codec_name),
      optional_member("width", &ProbeStream::width),
      optional_member("height", &ProbeStream::height),
      optional_member("avg_frame_rate", &ProbeStream::avg_frame_rate),
      optional_member("r_frame_rate", &ProbeStream::r_frame_rate),
  });
  return format;
}

const JsonRecordFormat<ProbeFormat>& json_record_format(std::type_identity<ProbeFormat>) {
  static const JsonRecordFormat<ProbeFormat> format("ProbeFormat", JsonStrictness::lenient, {
      optional_member("duration", &ProbeFormat::duration),
      optional_member("size", &ProbeFormat::size),
  });
  return format;
}

const JsonRecordFormat<ProbeOutput>& json_record_format(std::type_identity<ProbeOutput>) {
  // The report is refused when streams or format is missing, although every member inside them is
  // optional.
  static const JsonRecordFormat<ProbeOutput> format("ProbeOutput", JsonStrictness::lenient, {
      required_member("streams", &ProbeOutput::streams),
      required_member("format", &ProbeOutput::format),
  });
  return format;
}

}  // namespace clipmora
