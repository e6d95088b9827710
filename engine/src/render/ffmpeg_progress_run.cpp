/*
 * Runs FFmpeg and turns its progress output into render events. run_ffmpeg_with_progress starts
 * the child and feeds its standard output, chunk by chunk, into a ProgressLines buffer. That
 * buffer parses out_time_us lines through progress_line_ms and rendering_percent. The output is
 * read to its end before the exit is awaited. One halt token joins the cancel flag, the request's
 * stop and unreadable output, and the exit maps to completed, cancelled or a message from
 * ffmpeg_failure_detail.
 */
#include "render/ffmpeg_progress_run.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <string>

#include "core/message_format.h"
#include "vocabulary/progress_payloads.h"
#include "core/utf8_text.h"
#include "platform/child_output.h"

namespace clipmora {
namespace {

constexpr std::string_view kOutTimePrefix = "out_time_us=";

// Cuts FFmpeg's progress output into lines (a line ends at a line feed; a
// carriage return before it is dropped) and sends one "rendering" event per
// readable output time. A line that is not UTF-8 stops the reading.
class ProgressLines {
 public:
  ProgressLines(const EventSink& sink, std::uint64_t expected_ms, RunProgress progress)
      : sink_(sink), expected_ms_(expected_ms), progress_(progress) {}

  // False once a line could not be read.
  bool take(std::string_view chunk) {
    // A chunk may end mid-line, and the unfinished tail waits in pending_ for a later line feed.
    // For example, "out_time_us=5\nprog" handles one line and keeps "prog".
    pending_.append(chunk);
    std::size_t start = 0;
    for (std::size_t feed; (feed = pending_.find('\n', start)) != std::string::npos; start = feed + 1) {
      if (!take_line(std::string_view(pending_).substr(start, feed - start))) return false;
    }
    // Erasing once after the loop, and not per line, keeps the loop's offsets into pending_ valid.
    pending_.erase(0, start);
    return true;
  }

  // The last line, when the output ended without a line feed.
  bool finish() {
    if (pending_.empty()) return true;
    const bool read = take_line(pending_);
    pending_.clear();
    return read;
  }

  bool unreadable() const { return unreadable_; }

 private:
  bool take_line(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_valid_utf8(line)) {
      unreadable_ = true;
      return false;
    }
    if (auto output_ms = progress_line_ms(line); output_ms && !progress_.silent) {
      // For example, before_ms 4000, an output time of 6000 ms and divisor 2 give 4000 + 3000 =
      // 7000 ms processed. With 10000 ms expected that is 70 percent. A divisor of 0 is treated as
      // 1.
      const std::uint64_t processed = progress_.before_ms + *output_ms / std::max<std::uint64_t>(progress_.divisor, 1);
      emit_render_progress(sink_, {rendering_percent(processed, expected_ms_), RenderRendering{processed}});
    }
    return true;
  }

  const EventSink& sink_;
  const std::uint64_t expected_ms_;
  const RunProgress progress_;
  std::string pending_;
  bool unreadable_ = false;
};

}  // namespace

std::optional<std::uint64_t> progress_line_ms(std::string_view line) {
  if (!line.starts_with(kOutTimePrefix)) return std::nullopt;
  std::string_view digits = line.substr(kOutTimePrefix.size());
  // Only one leading "+" is dropped; the digit check below then rejects a "-", spaces or any other
  // sign. So "out_time_us=+1500000" yields 1500.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t microseconds = 0;
  const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), microseconds);
  // This catches values too large for 64 bits, which from_chars reports as out of range.
  if (read.ec != std::errc() || read.ptr != digits.data() + digits.size()) return std::nullopt;
  return microseconds / 1000;
}

std::uint8_t rendering_percent(std::uint64_t processed_ms, std::uint64_t expected_ms) {
  if (expected_ms == 0) return 0;
  // processed_ms comes from microseconds / 1000, so × 100 cannot overflow.
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(processed_ms * 100 / expected_ms, 99));
}

std::string ended_by_signal(const ProcessExit& exit) { return "bị dừng bởi tín hiệu " + signal_name(exit.signal); }

std::string ffmpeg_failure_detail(std::string_view error_text, const ProcessExit& exit) {
  const std::string_view text = trim_white_space(error_text);
  if (exit.signal != 0) {
    const std::string ending = ended_by_signal(exit);
    return text.empty() ? ending + "." : fill_message("{} ({})", {std::string(text), ending});
  }
  if (text.empty()) return fill_message("thoát với mã {} mà không báo lỗi.", {std::to_string(exit.exit_code)});
  return std::string(text);
}

Result<FfmpegOutcome> run_ffmpeg_with_progress(const ToolRunner& tools, const ToolRun& command,
                                                     const EventSink& sink, const CancelFlag& cancel,
                                                     std::uint64_t expected_ms, std::stop_token stop,
                                                     RunProgress progress) {
  auto child = tools.start(command);
  if (!child) return fail(fill_message("Không thể khởi động FFmpeg: {}", {child.error()}));
  if (!child->standard_output().is_open()) return fail("Không đọc được tiến độ FFmpeg.");
  if (!child->standard_error().is_open()) return fail("Không đọc được lỗi FFmpeg.");

  // One stop for the reading: the job's cancel flag, the end of the request,
  // or an unreadable progress line. Either kills FFmpeg at once.
  CancelOrStop halt(cancel, stop);

  ProgressLines lines(sink, expected_ms, progress);
  // With no deadline, only the end of FFmpeg's output or the halt token ends the read and the
  // wait.
  const auto no_deadline = std::chrono::steady_clock::time_point::max();
  auto output = read_child_output(
      *child,
      [&](std::string_view chunk) {
        if (!lines.take(chunk)) halt.request_stop();
      },
      no_deadline, halt.token());
  if (!output) return fail(fill_message("Không đọc được tiến độ FFmpeg: {}", {output.error()}));
  // The trailing unterminated line is parsed only when the output ran to its end, not when the
  // halt token cut the read short.
  if (!lines.unreadable() && output->end == ChildOutputEnd::finished) lines.finish();
  if (lines.unreadable()) {
    return fail("Không đọc được tiến độ FFmpeg: dòng tiến độ không phải văn bản UTF-8 hợp lệ.");
  }

  auto ended = wait_for_child_end(*child, no_deadline, halt.token());
  // This is read after the wait, so a cancel that arrives while waiting still gives cancelled,
  // even if FFmpeg then exits with status 0.
  const bool cancelled = cancel.is_set() || stop.stop_requested();
  if (!ended) {
    return fail(fill_message(cancelled ? "Không thể dừng FFmpeg: {}" : "Không chờ được FFmpeg: {}", {ended.error()}));
  }
  // Cancellation is checked before the exit status, because a killed FFmpeg reports a signal, not
  // success.
  if (cancelled) return FfmpegOutcome::cancelled;
  if (ended->exit.succeeded()) return FfmpegOutcome::completed;
  return fail(fill_message("FFmpeg dựng thất bại: {}",
                           {ffmpeg_failure_detail(decode_utf8_lossy(output->error_text), ended->exit)}));
}

}  // namespace clipmora
