#include "media/audio_extraction.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "platform/child_output.h"
#include "tools/tool_launcher.h"

namespace clipmora {
namespace {

constexpr std::uint64_t kSamplesPerMs = 16;
// Reserved beyond the duration (one second): encoders add a few
// milliseconds of priming.
constexpr std::uint64_t kReservedMarginSamples = 16000;
// The most of the duration reserved up front (one hour); longer audio grows
// the list as it comes.
constexpr std::uint64_t kMaxReservedMs = 3'600'000;

// The samples keep the file's clock, the one a render's cuts count by: 0 is
// the file's start, the earliest of its streams. The sound is stamped from
// there, and what its track lacks before its first sample or between two
// (20 ms or more) becomes silence in place instead of shifting what follows.
constexpr std::string_view kOnTheFilesClock = "aresample=async=1:min_hard_comp=0.02:first_pts=0";

// The containers, as FFmpeg's readers name them, whose sound FFmpeg puts on
// the file's clock when it reads the sound alone: it takes their start from
// every stream they hold. The readers of MP4, MOV and AVI files then skip
// the picture, most of a file's bytes; those of MKV and WMV files read every
// byte either way. For any other container, the MPEG transport and program
// streams above all, FFmpeg takes the start from the streams it reads, so
// the picture is read too: never wrong, and no dearer where sound and
// picture are interleaved as finely as in an MPEG stream.
constexpr std::array<std::string_view, 4> kSoundAloneKeepsTheClock = {"mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm",
                                                                      "avi", "asf"};

constexpr const char* kCancelled = "Đã hủy tách lời.";

static_assert(std::endian::native == std::endian::little, "FFmpeg's f32le samples are copied as they are");

// The first look at the file: the name FFmpeg's reader gives its container
// ("mov,mp4,m4a,3gp,3g2,mj2", "mpegts"), which ffprobe tells from the
// file's first bytes without reading its streams; empty when ffprobe cannot
// tell. Like the decoding, the look ends at the deadline or on a stop.
struct ContainerLook {
  ChildOutputEnd end = ChildOutputEnd::finished;
  std::string name;
};

ContainerLook look_at_container(const ToolRunner& tools, const std::filesystem::path& path,
                                std::chrono::steady_clock::time_point deadline, std::stop_token stop) {
  auto child = tools.start({"ffprobe",
                            {"-v", "error", "-nofind_stream_info", "-show_entries", "format=format_name", "-of",
                             "default=noprint_wrappers=1:nokey=1", path.string()},
                            StdioMode::pipe});
  if (!child) return {};
  std::string output;
  auto read = read_child_output(
      *child, [&output](std::string_view chunk) { output.append(chunk); }, deadline, stop);
  if (!read) return {};
  auto ended = wait_for_child_end(*child, deadline, stop);
  if (!ended) return {};
  if (ended->end != ChildOutputEnd::finished) return {ended->end, {}};
  if (!ended->exit.succeeded()) return {};
  return {ChildOutputEnd::finished, std::string(trim_white_space(output))};
}

// FFmpeg's arguments: the sound on the file's clock to standard output and,
// where the container needs the picture read for that clock, the picture
// copied to no file beside it. The sound goes there too, so that a file
// without a picture still works; it is the same decoded sound, not a copy,
// which would need details of the sound that FFmpeg's first look at a
// stream can miss where the sound starts late behind a heavy picture.
std::vector<std::string> decoding_arguments(const std::filesystem::path& path, std::string_view container) {
  std::vector<std::string> arguments = {"-hide_banner", "-loglevel", "error", "-nostdin", "-i", path.string(),
                                        "-map", "0:a:0", "-vn", "-af", std::string(kOnTheFilesClock), "-ac", "1",
                                        "-ar", "16000", "-f", "f32le", "pipe:1"};
  if (std::find(kSoundAloneKeepsTheClock.begin(), kSoundAloneKeepsTheClock.end(), container) ==
      kSoundAloneKeepsTheClock.end()) {
    arguments.insert(arguments.end(), {"-map", "0:v:0?", "-map", "0:a:0", "-c:v", "copy", "-f", "null", "-"});
  }
  return arguments;
}

std::string time_limit_message(std::chrono::milliseconds time_limit) {
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(time_limit).count();
  return fill_message("Không đọc được âm thanh từ FFmpeg: quá {} giây mà FFmpeg chưa giải mã xong.",
                      {std::to_string(seconds)});
}

}  // namespace

std::chrono::milliseconds extraction_time_limit(std::uint64_t duration_ms) {
  const std::uint64_t allowance = std::chrono::milliseconds(kExtractionBaseTimeLimit).count();
  const std::uint64_t cap = static_cast<std::uint64_t>(std::chrono::milliseconds::max().count()) - allowance;
  return std::chrono::milliseconds(static_cast<std::int64_t>(allowance + std::min(duration_ms, cap)));
}

std::string last_error_line(std::string_view error_text) {
  if (!is_valid_utf8(error_text)) error_text = {};
  if (!error_text.empty() && error_text.back() == '\n') error_text.remove_suffix(1);
  if (error_text.empty()) return "không có chi tiết lỗi";
  const std::size_t feed = error_text.rfind('\n');
  std::string_view line = feed == std::string_view::npos ? error_text : error_text.substr(feed + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return std::string(trim_white_space(line));
}

void SampleCollector::reserve(std::size_t expected_samples) { samples_.reserve(expected_samples); }

void SampleCollector::append(std::string_view bytes) {
  while (partial_size_ > 0 && partial_size_ < sizeof(float) && !bytes.empty()) {
    partial_[partial_size_++] = bytes.front();
    bytes.remove_prefix(1);
  }
  if (partial_size_ == sizeof(float)) {
    samples_.push_back(std::bit_cast<float>(partial_));
    partial_size_ = 0;
  } else if (partial_size_ > 0) {
    return;  // the bytes ran out before the sample was whole
  }
  const std::size_t whole = bytes.size() / sizeof(float);
  if (whole > 0) {
    const std::size_t start = samples_.size();
    samples_.resize(start + whole);
    std::memcpy(samples_.data() + start, bytes.data(), whole * sizeof(float));
    bytes.remove_prefix(whole * sizeof(float));
  }
  partial_size_ = bytes.size();
  if (partial_size_ > 0) std::memcpy(partial_, bytes.data(), partial_size_);
}

Result<std::vector<float>> extract_audio_samples(const ToolRunner& tools, const std::filesystem::path& path,
                                                       std::uint64_t duration_ms, std::stop_token stop,
                                                       std::chrono::milliseconds time_limit) {
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  const ContainerLook container = look_at_container(tools, path, deadline, stop);
  if (container.end == ChildOutputEnd::stopped) return fail(kCancelled);
  if (container.end == ChildOutputEnd::timed_out) return fail(time_limit_message(time_limit));
  auto child = tools.start({"ffmpeg", decoding_arguments(path, container.name), StdioMode::pipe, StdioMode::pipe});
  if (!child) return fail(fill_message("Không khởi động được FFmpeg: {}", {child.error()}));

  SampleCollector samples;
  samples.reserve(std::min(duration_ms, kMaxReservedMs) * kSamplesPerMs + kReservedMarginSamples);
  auto read = read_child_output(
      *child, [&samples](std::string_view chunk) { samples.append(chunk); }, deadline, stop);
  if (!read) return fail(fill_message("Không đọc được âm thanh từ FFmpeg: {}", {read.error()}));
  auto ended = wait_for_child_end(*child, deadline, stop);
  if (!ended) return fail(fill_message("Không chờ được FFmpeg: {}", {ended.error()}));
  if (ended->end == ChildOutputEnd::stopped) return fail(kCancelled);
  if (ended->end == ChildOutputEnd::timed_out) return fail(time_limit_message(time_limit));
  if (!ended->exit.succeeded()) {
    const std::string_view error_text = read->error_read_failure ? std::string_view() : read->error_text;
    return fail(fill_message("FFmpeg không giải mã được âm thanh: {}", {last_error_line(error_text)}));
  }
  return samples.take();
}

}  // namespace clipmora
