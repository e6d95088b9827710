#include "render/source_seeking.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "json/json_record.h"
#include "platform/child_output.h"
#include "render/render_numbers.h"

namespace clipmora {
namespace {

// The formats (ffprobe's names) whose seeks go by time stamps alone.
constexpr std::array<std::string_view, 2> kTimeStampSeekingFormats = {"mpegts", "mpeg"};
// How far past its last cut's start a source's key frames are read.
constexpr std::uint64_t kKeyFrameReadMarginMs = 1000;

// ffprobe's report on a file's format and its first picture stream; ffprobe
// writes the times as texts of seconds.
struct ReportedStream {
  std::optional<std::string> start_time;
};
struct ReportedFormat {
  std::optional<std::string> format_name;
  std::optional<std::string> start_time;
};
struct LayoutReport {
  std::vector<ReportedStream> streams;
  ReportedFormat format;
};

// ffprobe's report on the packets of a file's first picture stream.
struct ReportedPacket {
  std::optional<std::string> pts_time;
  std::optional<std::string> dts_time;
  std::optional<std::string> flags;  // "K" first for a key frame's
};
struct PacketReport {
  std::vector<ReportedPacket> packets;
};

const JsonRecordFormat<ReportedStream>& json_record_format(std::type_identity<ReportedStream>) {
  static const JsonRecordFormat<ReportedStream> format("ReportedStream", JsonStrictness::lenient, {
      optional_member("start_time", &ReportedStream::start_time),
  });
  return format;
}

const JsonRecordFormat<ReportedFormat>& json_record_format(std::type_identity<ReportedFormat>) {
  static const JsonRecordFormat<ReportedFormat> format("ReportedFormat", JsonStrictness::lenient, {
      optional_member("format_name", &ReportedFormat::format_name),
      optional_member("start_time", &ReportedFormat::start_time),
  });
  return format;
}

const JsonRecordFormat<LayoutReport>& json_record_format(std::type_identity<LayoutReport>) {
  static const JsonRecordFormat<LayoutReport> format("LayoutReport", JsonStrictness::lenient, {
      defaulted_member("streams", &LayoutReport::streams),
      required_member("format", &LayoutReport::format),
  });
  return format;
}

const JsonRecordFormat<ReportedPacket>& json_record_format(std::type_identity<ReportedPacket>) {
  static const JsonRecordFormat<ReportedPacket> format("ReportedPacket", JsonStrictness::lenient, {
      optional_member("pts_time", &ReportedPacket::pts_time),
      optional_member("dts_time", &ReportedPacket::dts_time),
      optional_member("flags", &ReportedPacket::flags),
  });
  return format;
}

const JsonRecordFormat<PacketReport>& json_record_format(std::type_identity<PacketReport>) {
  static const JsonRecordFormat<PacketReport> format("PacketReport", JsonStrictness::lenient, {
      defaulted_member("packets", &PacketReport::packets),
  });
  return format;
}

// A time that ffprobe wrote as seconds, in whole microseconds.
std::optional<std::int64_t> reported_microseconds(const std::optional<std::string>& seconds) {
  if (!seconds) return std::nullopt;
  const auto value = read_decimal_number(*seconds);
  if (!value || !std::isfinite(*value) || std::abs(*value) > 1e12) return std::nullopt;
  return std::llround(*value * 1e6);
}

// What ffprobe wrote to its standard output, when it ran to a clean end in time.
std::optional<std::string> ffprobe_report(const ToolRunner& tools, std::vector<std::string> arguments,
                                          std::stop_token stop, std::chrono::milliseconds time_limit) {
  auto child = tools.start({"ffprobe", std::move(arguments), StdioMode::pipe, StdioMode::null_device});
  if (!child) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  std::string report;
  auto output = read_child_output(*child, [&report](std::string_view bytes) { report.append(bytes); }, deadline, stop);
  if (!output || output->end != ChildOutputEnd::finished) return std::nullopt;
  auto ended = wait_for_child_end(*child, deadline, stop);
  if (!ended || ended->end != ChildOutputEnd::finished || !ended->exit.succeeded()) return std::nullopt;
  return report;
}

// The key frames of the packet report, on the clock of a file that starts
// at `file_start_us`; none when it holds none.
std::optional<std::vector<KeyFrame>> read_key_frames(std::string_view report, std::int64_t file_start_us) {
  auto packets = read_json_text<PacketReport>(report);
  if (!packets) return std::nullopt;
  std::vector<KeyFrame> key_frames;
  for (const ReportedPacket& packet : packets->packets) {
    if (!packet.flags || !packet.flags->starts_with('K')) continue;
    const auto shown = reported_microseconds(packet.pts_time);
    const auto decoded = reported_microseconds(packet.dts_time);
    if (!shown || !decoded) continue;
    const std::int64_t shown_us = std::max<std::int64_t>(*shown - file_start_us, 0);
    const std::int64_t decoded_us = std::max<std::int64_t>(*decoded - file_start_us, 0);
    key_frames.push_back({static_cast<std::uint64_t>(shown_us), static_cast<std::uint64_t>((decoded_us + 999) / 1000)});
  }
  // A stream's packets come in decoding order; a key frame is shown at or
  // after every key frame decoded before it.
  std::sort(key_frames.begin(), key_frames.end(),
            [](const KeyFrame& a, const KeyFrame& b) { return a.shown_us < b.shown_us; });
  if (key_frames.empty()) return std::nullopt;
  return key_frames;
}

// What ffprobe tells of the source's seeks, or none.
std::optional<SourceSeeking> probe_source(const ToolRunner& tools, const std::string& input,
                                          std::uint64_t last_cut_start_ms, std::stop_token stop,
                                          std::chrono::milliseconds time_limit) {
  const auto layout_text = ffprobe_report(tools,
                                          {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                           "format=format_name,start_time:stream=start_time", "-of", "json", input},
                                          stop, time_limit);
  if (!layout_text) return std::nullopt;
  const auto layout = read_json_text<LayoutReport>(*layout_text);
  if (!layout) return std::nullopt;
  const std::int64_t file_start_us = reported_microseconds(layout->format.start_time).value_or(0);
  SourceSeeking seeking;
  if (!layout->streams.empty()) {
    const auto picture_start = reported_microseconds(layout->streams.front().start_time);
    if (picture_start && *picture_start > file_start_us) {
      seeking.picture_start_us = static_cast<std::uint64_t>(*picture_start - file_start_us);
    }
  }
  const std::string format_name = layout->format.format_name.value_or("");
  if (std::find(kTimeStampSeekingFormats.begin(), kTimeStampSeekingFormats.end(), format_name) ==
      kTimeStampSeekingFormats.end()) {
    return seeking;
  }
  // "%+T": from the file's start, T seconds of packets.
  const auto packets_text = ffprobe_report(
      tools,
      {"-v", "error", "-select_streams", "v:0", "-read_intervals",
       "%+" + seconds_text(last_cut_start_ms + kKeyFrameReadMarginMs), "-show_entries",
       "packet=pts_time,dts_time,flags", "-of", "json", input},
      stop, time_limit);
  if (!packets_text) return std::nullopt;
  seeking.key_frames = read_key_frames(*packets_text, file_start_us);
  // Without a key frame every cut would be read from the file's start.
  if (!seeking.key_frames) return std::nullopt;
  return seeking;
}

}  // namespace

const SourceSeeking& source_seeking(const SourceSeekings& seekings, const std::string& source_id) {
  static const SourceSeeking kDefault;
  const auto found = seekings.find(source_id);
  return found == seekings.end() ? kDefault : found->second;
}

std::optional<std::uint64_t> cut_seek_ms(const SourceSeeking& seeking, std::uint64_t cut_start_ms) {
  const std::uint64_t cut_start_us = cut_start_ms * 1000;
  std::uint64_t seek_ms = cut_start_ms;
  if (seeking.key_frames) {
    // The last key frame shown at or before the cut's start.
    const auto after = std::upper_bound(seeking.key_frames->begin(), seeking.key_frames->end(), cut_start_us,
                                        [](std::uint64_t time, const KeyFrame& key) { return time < key.shown_us; });
    // (A key frame decoded after it is shown, which no encoder writes, is
    // sought no later than the cut.)
    seek_ms = after == seeking.key_frames->begin() ? 0 : std::min(std::prev(after)->seek_ms, cut_start_ms);
  } else if (cut_start_us < seeking.picture_start_us) {
    seek_ms = 0;
  }
  if (seek_ms == 0) return std::nullopt;
  return seek_ms;
}

SourceSeekings probe_source_seekings(const ToolRunner& tools, const EditPlan& plan, const FfmpegSourceInputs& inputs,
                                     std::stop_token stop, std::chrono::milliseconds time_limit) {
  std::map<std::string, std::uint64_t> last_cut_starts;
  for (const EditSegment& segment : plan.segments) {
    if (!inputs.contains(segment.source_id)) continue;
    auto& last = last_cut_starts[segment.source_id];
    last = std::max(last, segment.start_ms);
  }
  SourceSeekings seekings;
  for (const auto& [source_id, last_cut_start_ms] : last_cut_starts) {
    if (stop.stop_requested()) break;
    if (auto seeking = probe_source(tools, inputs.at(source_id), last_cut_start_ms, stop, time_limit)) {
      seekings.emplace(source_id, std::move(*seeking));
    }
  }
  return seekings;
}

}  // namespace clipmora
