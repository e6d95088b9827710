#pragma once

// The audio of a video as FFmpeg decodes it for speech recognition: the
// first audio stream, down-mixed to one channel at 16,000 samples per
// second, as 32-bit floats, on the file's clock: sample n is what plays
// n / 16,000 s after the file's start (the earliest of its streams), silence
// where the track has no sound.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "tools/tool_runner.h"

namespace clipmora {

// What FFmpeg may take: a fixed allowance plus the video's own duration.
inline constexpr std::chrono::minutes kExtractionBaseTimeLimit{10};
std::chrono::milliseconds extraction_time_limit(std::uint64_t duration_ms);

// The last line of FFmpeg's standard error (lines split at line feeds, a
// carriage return before one dropped), trimmed of white space; "không có
// chi tiết lỗi" when there is none. Text that is not UTF-8 counts as empty.
std::string last_error_line(std::string_view error_text);

// Gathers FFmpeg's output bytes as little-endian 32-bit floats straight into
// the sample list, so the audio is held once; 1 to 3 bytes left at the end
// are dropped.
class SampleCollector {
 public:
  // Room for this many samples, reserved up front.
  void reserve(std::size_t expected_samples);
  void append(std::string_view bytes);
  std::vector<float> take() { return std::move(samples_); }

 private:
  std::vector<float> samples_;
  char partial_[4] = {};
  std::size_t partial_size_ = 0;
};

// Decodes the audio of the file at `path` (a canonical path) with FFmpeg.
// A first look with ffprobe names the file's container, so that FFmpeg
// reads the picture only where the container needs it for the file's clock
// (the MPEG transport and program streams; not MP4, MOV, MKV, AVI or WMV);
// when ffprobe cannot tell, the picture is read. `duration_ms` sizes the
// sample list; `time_limit` bounds the look and the decoding together. A
// stop request kills ffprobe or FFmpeg and ends the call with "Đã hủy tách
// lời.".
Result<std::vector<float>> extract_audio_samples(const ToolRunner& tools, const std::filesystem::path& path,
                                                       std::uint64_t duration_ms,
                                                       std::stop_token stop, std::chrono::milliseconds time_limit);

}  // namespace clipmora
