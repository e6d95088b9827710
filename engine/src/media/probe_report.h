#pragma once

// What probing makes of a video's path and of ffprobe's report on it: the
// accepted file extensions, the numbers read from ffprobe's texts, the
// stable source id, and the MediaSource record.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "formats/media_source.h"
#include "formats/probe_records.h"

namespace clipmora {

// Checks the extension of the path's final component, as passed: it must be
// one of the accepted video extensions (compared with ASCII letters
// lower-cased). Fails with "Video không có phần mở rộng hợp lệ." when there
// is none (no ".", a name such as ".mp4", "..", or text that is not UTF-8)
// and with "Định dạng .{} chưa được hỗ trợ." otherwise.
Status check_video_extension(std::string_view path_text);

// A decimal floating-point number ("12.345000", "+1e3", "inf"); nothing
// unless the whole text reads as one within the range of a double.
std::optional<double> read_decimal_float(std::string_view text);

// An unsigned 64-bit decimal integer: one optional "+", then digits only.
std::optional<std::uint64_t> read_unsigned_decimal(std::string_view text);

// Seconds as whole milliseconds, halves away from zero, capped at the
// largest unsigned 64-bit value.
std::uint64_t duration_ms_from_seconds(double seconds);

// Frames per second of a video stream: `avg_frame_rate` when present, else
// `r_frame_rate`, read as "numerator/denominator"; 0 when neither is present,
// the denominator is 0, or the result is not a finite number.
double stream_frame_rate(const ProbeStream& stream);

// The first 16 hexadecimal digits of SHA-256 over the path's UTF-8 bytes,
// then the size and the duration as 8 bytes each, least significant first.
std::string media_source_id(std::string_view path_text, std::uint64_t size_bytes, std::uint64_t duration_ms);

// The record of a video from ffprobe's report. `path_text` is the canonical
// path as text and `name` its final component; `size_on_disk` is asked only
// when the report's size does not read. Fails with "Tệp không có luồng hình
// ảnh." or "Không xác định được thời lượng video.".
Result<MediaSource> media_source_from_report(const ProbeOutput& report, std::string path_text, std::string name,
                                                   const std::function<std::uint64_t()>& size_on_disk);

}  // namespace clipmora
