/*
 * Checks a video path's extension and builds a MediaSource record from ffprobe's parsed report.
 * media_source_from_report takes the first video stream and the first audio stream. It reads the
 * duration and size texts with the strict number readers, converts the duration to milliseconds
 * and derives the id by hashing the path together with the size and the duration. Because the id
 * depends on all three, a different path, size or duration gives a different id.
 */
#include "media/probe_report.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/message_format.h"
#include "core/sha256.h"
#include "core/utf8_text.h"

namespace clipmora {
namespace {

// All entries are lowercase; the extension is lower-cased before comparison, so "MP4" and "Mp4"
// match "mp4".
constexpr std::array<std::string_view, 9> kVideoExtensions = {"mp4", "mov", "mkv",  "avi", "m4v",
                                                              "mts", "wmv", "webm", "m2ts"};

// The text after the last "." of the final component; nothing for a
// component without one, one whose only "." comes first, and "..".
std::optional<std::string_view> extension_of(std::string_view path_text) {
  // Only '/' splits components here. For example, "a/b.MKV" gives "MKV", and "clip." gives an
  // empty extension, which then fails as an unsupported format.
  const std::size_t slash = path_text.rfind('/');
  const std::string_view component = slash == std::string_view::npos ? path_text : path_text.substr(slash + 1);
  // ".." needs its own check because its last "." is at position 1, not 0.
  if (component == "..") return std::nullopt;
  const std::size_t dot = component.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return component.substr(dot + 1);
}

// Only ASCII A–Z change, so the bytes of non-ASCII UTF-8 characters stay as they are.
std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Returns a pointer into report.streams, in report order, which is valid as long as the report
// lives; nullptr means there is no stream of that type.
const ProbeStream* first_stream_of_type(const ProbeOutput& report, std::string_view type) {
  for (const ProbeStream& stream : report.streams) {
    if (stream.codec_type == type) return &stream;
  }
  return nullptr;
}

// Writes the least significant byte first, whatever the host's byte order, so the same numbers
// always hash the same way.
void append_little_endian(std::string& bytes, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

Status check_video_extension(std::string_view path_text) {
  const auto extension = extension_of(path_text);
  // The UTF-8 check comes before lower-casing so that the failure message below only ever embeds
  // valid text.
  if (!extension || !is_valid_utf8(*extension)) return fail("Video không có phần mở rộng hợp lệ.");
  const std::string lower = ascii_lower(*extension);
  for (std::string_view accepted : kVideoExtensions) {
    if (lower == accepted) return {};
  }
  return fail(fill_message("Định dạng .{} chưa được hỗ trợ.", {lower}));
}

std::optional<double> read_decimal_float(std::string_view text) {
  // std::from_chars does not accept a leading '+', so a single one is removed first. "+-1" and
  // "++1" keep their '+' and fail; "+" alone is not stripped and fails as well. For example,
  // "+1e3" reads as 1000.
  if (text.size() >= 2 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text such as "12.5s" fails, and so does a value outside the range of a double, which
  // from_chars reports as an error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> read_unsigned_decimal(std::string_view text) {
  // "+" alone becomes empty and reads as nothing.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // The digit loop rejects any sign, space or other character before from_chars runs. A value past
  // 2^64−1, such as "18446744073709551616", fails as out of range.
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::uint64_t duration_ms_from_seconds(double seconds) {
  // For example, 12.345 s becomes 12345 ms.
  const double ms = std::round(seconds * 1000.0);
  // The negated comparison also catches NaN, so NaN, negative values and zero all give 0.
  if (!(ms > 0.0)) return 0;
  // 2^64 is exactly representable; anything from there on is out of range.
  if (ms >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(ms);
}

double stream_frame_rate(const ProbeStream& stream) {
  // avg_frame_rate wins whenever it is present, even if its text does not read; r_frame_rate is
  // used only when avg_frame_rate is absent.
  const std::optional<std::string>& text = stream.avg_frame_rate ? stream.avg_frame_rate : stream.r_frame_rate;
  if (!text) return 0.0;
  const std::string_view rate(*text);
  // "30000/1001" gives about 29.97, and "25" with no slash divides by 1 and gives 25. An
  // unreadable numerator counts as 0 and an unreadable denominator as 1. In "a/b/c", only "b" is
  // used as the denominator.
  const std::size_t slash = rate.find('/');
  const double numerator = read_decimal_float(rate.substr(0, slash)).value_or(0.0);
  double denominator = 1.0;
  if (slash != std::string_view::npos) {
    std::string_view second = rate.substr(slash + 1);
    second = second.substr(0, second.find('/'));
    denominator = read_decimal_float(second).value_or(1.0);
  }
  // "0/0" and "25/0" both give 0 rather than a division by zero.
  if (denominator == 0.0) return 0.0;
  const double frames_per_second = numerator / denominator;
  return std::isfinite(frames_per_second) ? frames_per_second : 0.0;
}

std::string media_source_id(std::string_view path_text, std::uint64_t size_bytes, std::uint64_t duration_ms) {
  std::string numbers;
  append_little_endian(numbers, size_bytes);
  append_little_endian(numbers, duration_ms);
  Sha256 hasher;
  hasher.update(path_text);
  hasher.update(numbers);
  // 16 hexadecimal digits keep the first 64 bits of the digest.
  return sha256_hex(hasher.finish()).substr(0, 16);
}

Result<MediaSource> media_source_from_report(const ProbeOutput& report, std::string path_text, std::string name,
                                                   const std::function<std::uint64_t()>& size_on_disk) {
  const ProbeStream* video = first_stream_of_type(report, "video");
  // A file with audio but no video stream fails here.
  if (video == nullptr) return fail("Tệp không có luồng hình ảnh.");
  const ProbeStream* audio = first_stream_of_type(report, "audio");
  const std::optional<double> seconds =
      report.format.duration ? read_decimal_float(*report.format.duration) : std::nullopt;
  // A duration that is missing, unreadable, infinite, NaN, zero or negative fails. A positive
  // duration under 0.5 ms still rounds to 0 ms.
  if (!seconds || !std::isfinite(*seconds) || *seconds <= 0.0) return fail("Không xác định được thời lượng video.");

  std::optional<std::uint64_t> size = report.format.size ? read_unsigned_decimal(*report.format.size) : std::nullopt;
  MediaSource source;
  // The report's size is preferred; the disk size is used only otherwise and is 0 when even that
  // cannot be read.
  source.size_bytes = size ? *size : size_on_disk();
  source.duration_ms = duration_ms_from_seconds(*seconds);
  // The id is computed before `path_text` is moved into the record, which would leave `path_text`
  // unusable.
  source.id = media_source_id(path_text, source.size_bytes, source.duration_ms);
  source.path = std::move(path_text);
  source.name = std::move(name);
  // A missing width or height becomes 0 and a missing video codec becomes "unknown", while the
  // audio codec keeps being absent when it is absent.
  source.width = video->width.value_or(0);
  source.height = video->height.value_or(0);
  source.frame_rate = stream_frame_rate(*video);
  source.video_codec = video->codec_name.value_or("unknown");
  if (audio != nullptr) source.audio_codec = audio->codec_name;
  source.has_audio = audio != nullptr;
  return source;
}

}  // namespace clipmora
