/*
 * Turns the user's chosen paths into MediaSource records, with one ffprobe run per path.
 * probe_media_sources checks the number of paths and then calls probe_one on each path in turn.
 * probe_one resolves the path text and requires a regular file with an accepted extension. It then
 * makes the path canonical, runs ffprobe through run_ffprobe and parses the JSON output into a
 * ProbeOutput, which probe_report builds into the record. The run's deadline and the caller's stop
 * token reach every stage, and the first failure ends the whole batch with nothing returned.
 */
#include "media/media_probe.h"

#include <filesystem>
#include <system_error>

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "json/json_record.h"
#include "formats/probe_records.h"
#include "media/probe_report.h"
#include "platform/child_output.h"
#include "tools/tool_launcher.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

// What one ffprobe run left behind: all of its standard output, its standard error text and its
// exit status. It is returned only when the child ended by itself, not on timeout or stop.
struct ProbeRun {
  std::string output;
  std::string error_text;
  ProcessExit exit;
};

// Rounds the limit up to whole seconds for the timeout message: 1500 ms gives "2" and 120000 ms
// gives "120".
std::string seconds_limit_text(std::chrono::milliseconds limit) {
  return std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count());
}

// ffprobe's report on the file, read whole with its standard error.
Result<ProbeRun> run_ffprobe(const ToolRunner& tools, const fs::path& canonical,
                                   std::chrono::milliseconds time_limit, std::stop_token stop) {
  // "-v error" keeps standard error down to errors, and the JSON output covers both the container
  // and every stream. Both standard output and standard error are piped so they can be read back.
  auto child = tools.start({"ffprobe",
                            {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", canonical.string()},
                            StdioMode::pipe,
                            StdioMode::pipe});
  if (!child) return fail(fill_message("Không thể chạy ffprobe: {}", {child.error()}));

  ProbeRun run;
  // A single deadline serves both reading and waiting, so the limit bounds the whole run rather
  // than each stage on its own.
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  auto read = read_child_output(
      *child, [&run](std::string_view chunk) { run.output.append(chunk); }, deadline, stop);
  if (!read) return fail(fill_message("Không thể chạy ffprobe: {}", {read.error()}));
  // A failure while reading standard error ends the run just as a failure on standard output does.
  if (read->error_read_failure) return fail(fill_message("Không thể chạy ffprobe: {}", {*read->error_read_failure}));
  // The wait comes only after the output has been read to its end, with the same deadline and stop
  // token.
  auto ended = wait_for_child_end(*child, deadline, stop);
  if (!ended) return fail(fill_message("Không thể chạy ffprobe: {}", {ended.error()}));
  if (ended->end == ChildOutputEnd::timed_out) {
    return fail(
        fill_message("Không thể chạy ffprobe: quá {} giây mà chưa đọc xong video.", {seconds_limit_text(time_limit)}));
  }
  if (ended->end == ChildOutputEnd::stopped) return fail("Không thể chạy ffprobe: yêu cầu đã bị hủy.");
  // The standard error text is kept only for a run that ended by itself; probe_one shows it when
  // the exit was not a success.
  run.error_text = std::move(read->error_text);
  run.exit = ended->exit;
  return run;
}

// The final component of the canonical path, or "video" when it has none
// or it is not UTF-8.
std::string source_name(const fs::path& canonical) {
  std::string name = canonical.filename().string();
  if (name.empty() || !is_valid_utf8(name)) return "video";
  return name;
}

// Gives 0 instead of failing when the size cannot be read. It is called only when ffprobe's report
// has no readable size.
std::uint64_t size_on_disk(const fs::path& file) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

Result<MediaSource> probe_one(const ToolRunner& tools, const std::string& path_text, std::chrono::milliseconds time_limit,
                                    std::stop_token stop) {
  const auto named = path_from_text(path_text);
  std::error_code error;
  // With the error_code overload, a failed status check counts as "not a regular file" rather than
  // throwing. Path text that does not resolve gets the same message.
  if (!named || !fs::is_regular_file(*named, error)) {
    return fail(fill_message("Không tìm thấy video nguồn: {}", {path_text}));
  }
  const fs::path& path = *named;
  // The extension is checked on the path text as passed, before canonicalisation resolves any
  // symbolic link.
  if (auto extension = check_video_extension(path_text); !extension) return extension.failure();
  const fs::path canonical = fs::canonical(path, error);
  if (error) return fail(fill_message("Không thể chuẩn hóa đường dẫn video: {}", {error.message()}));

  auto run = run_ffprobe(tools, canonical, time_limit, stop);
  if (!run) return run.failure();
  // On a non-zero exit, standard error is made valid UTF-8 and trimmed, so the message carries
  // ffprobe's own error text.
  if (!run->exit.succeeded()) {
    const std::string error_text = decode_utf8_lossy(run->error_text);
    return fail(fill_message("FFprobe không đọc được video: {}", {trim_white_space(error_text)}));
  }
  auto report = read_json_text<ProbeOutput>(run->output);
  if (!report) return fail(fill_message("Phản hồi FFprobe không hợp lệ: {}", {report.error()}));
  // The size callback captures `canonical` by reference. media_source_from_report calls it before
  // returning, so the reference is still alive when it is used.
  return media_source_from_report(*report, decode_utf8_lossy(canonical.string()), source_name(canonical),
                                  [&canonical] { return size_on_disk(canonical); });
}

}  // namespace

Result<std::vector<MediaSource>> probe_media_sources(const ToolRunner& tools, const std::vector<std::string>& paths,
                                                           std::stop_token stop,
                                                           std::chrono::milliseconds probe_time_limit) {
  if (paths.empty()) return fail("Chưa chọn video nguồn.");
  // The count is checked before any file is touched, so an oversized list starts no ffprobe at
  // all.
  if (paths.size() > kMaxProbedPaths) return fail("Mỗi lần chỉ được nhập tối đa 100 video.");
  std::vector<MediaSource> sources;
  sources.reserve(paths.size());
  // Paths are probed in order, one at a time. A failure on any path drops the records already
  // made.
  for (const std::string& path : paths) {
    auto source = probe_one(tools, path, probe_time_limit, stop);
    if (!source) return source.failure();
    sources.push_back(std::move(*source));
  }
  return sources;
}

}  // namespace clipmora
