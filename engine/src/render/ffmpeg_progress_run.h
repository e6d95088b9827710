#pragma once

// The main FFmpeg run of a render: FFmpeg's machine-readable progress lines
// ("-progress pipe:1") become "rendering" events, its error output is kept
// for the failure message, and a set cancel flag stops it at once.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string_view>

#include "core/result.h"
#include "platform/process.h"
#include "vocabulary/event_sink.h"
#include "render/render_job_registry.h"
#include "tools/tool_runner.h"

namespace clipmora {

enum class FfmpegOutcome {
  completed,  // FFmpeg exited with status 0
  cancelled,  // the cancel flag (or the end of the request) stopped it
};

// The output time of an "out_time_us=" line in whole milliseconds; none for
// any other line and for a value that is not an unsigned decimal (an
// optional leading "+", digits only, no overflow).
std::optional<std::uint64_t> progress_line_ms(std::string_view line);

// The percent of a "rendering" event: processed × 100 / expected in whole
// numbers, at most 99 (the render itself reports 99 and 100 when it
// verifies and completes); 0 when nothing is expected.
std::uint8_t rendering_percent(std::uint64_t processed_ms, std::uint64_t expected_ms);

// How a run that a signal ended says so: "bị dừng bởi tín hiệu SIGKILL".
std::string ended_by_signal(const ProcessExit& exit);

// What a failed FFmpeg run says after its message's start: its error output,
// trimmed, and how it ended when that does not say it: the signal that ended
// it ("... (bị dừng bởi tín hiệu SIGKILL)", the system's killer of programs
// that take too much memory sends that one), or, with no error output, its
// exit status ("thoát với mã 1 mà không báo lỗi.").
std::string ffmpeg_failure_detail(std::string_view error_text, const ProcessExit& exit);

// How the output time of one run shows in the "rendering" events of a
// render made by several: `before_ms` of progress made before the run, plus
// its output time over `divisor`; none at all from a `silent` run.
struct RunProgress {
  std::uint64_t before_ms = 0;
  std::uint64_t divisor = 1;
  bool silent = false;
};

// Starts the command (its standard output and error piped) and reads its
// progress until it ends. Standard error is drained all along. `expected_ms`
// is the planned output length. A set cancel flag, or a stop of the request,
// kills FFmpeg and gives `cancelled` whatever its exit status; a failed run
// gives "FFmpeg dựng thất bại: {}" with its ffmpeg_failure_detail.
Result<FfmpegOutcome> run_ffmpeg_with_progress(const ToolRunner& tools, const ToolRun& command,
                                                     const EventSink& sink, const CancelFlag& cancel,
                                                     std::uint64_t expected_ms, std::stop_token stop,
                                                     RunProgress progress = {});

}  // namespace clipmora
