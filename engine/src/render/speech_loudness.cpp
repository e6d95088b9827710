/*
 * Measures the integrated loudness of the render's joined speech with FFmpeg's ebur128 meter and
 * picks a gain that brings it toward -14 LUFS. joined_sound_of_sources builds the input arguments
 * and a graph that concatenates every cut's sound into [acat]. loudness_filter_graph appends the
 * voice chain, plus the output limiter when a gain is applied, and then the meter.
 * measure_speech_loudness writes that graph into the work folder, runs ffmpeg into a null output
 * and reads the last "Summary:" block from its error output. decide_voice_gain measures twice:
 * first without a gain, then with the first estimate, and corrects the gain by the second reading.
 */
#include "render/speech_loudness.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "platform/child_output.h"
#include "render/render_command.h"
#include "render/ffmpeg_progress_run.h"
#include "render/output_timeline.h"
#include "render/render_numbers.h"

namespace clipmora {
namespace {

constexpr double kTargetLufs = -14.0;
// At or below this the speech counts as silence and gets no gain.
constexpr double kSilenceLufs = -69.0;
// Bounds the gain in both directions, from -30 dB to +30 dB.
constexpr double kMaxGainDb = 30.0;

// The lines of the text (each without its line feed and a carriage return
// before it); a line feed at the very end starts no further line.
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (feed == std::string_view::npos) break;
    text.remove_prefix(feed + 1);
  }
  return lines;
}

// With the lines [w, x, y, z] and a count of 3, the result is "z | y | x". When there are fewer
// lines than the count, all of them are joined.
std::string last_lines_newest_first(std::string_view error_text, std::size_t count) {
  const auto lines = text_lines(error_text);
  std::string joined;
  for (std::size_t taken = 0; taken < count && taken < lines.size(); ++taken) {
    if (taken > 0) joined += " | ";
    joined += lines[lines.size() - 1 - taken];
  }
  return joined;
}

// What a failed measurement says: the last three lines of its error output,
// newest first, and how it ended where they do not say it. A run ended by a
// signal says so first: its last lines are the meter's readings up to then.
std::string measurement_failure_detail(std::string_view error_text, const ProcessExit& exit) {
  const std::string last_lines = last_lines_newest_first(error_text, 3);
  const std::string_view shown = trim_white_space(last_lines);
  // When the run did not end by a signal, or there is no text to show, the untrimmed lines go to
  // ffmpeg_failure_detail.
  if (exit.signal == 0 || shown.empty()) return ffmpeg_failure_detail(last_lines, exit);
  return fill_message("{} ({})", {ended_by_signal(exit), std::string(shown)});
}

}  // namespace

JoinedSound joined_sound_of_sources(const RenderRequest& request, const FfmpegSourceInputs& inputs,
                                    const SourceSeekings& seekings) {
  JoinedSound sound;
  std::string joined;
  const auto cuts = place_cuts(request);
  // A cut's index also picks its plan segment, so place_cuts must yield one cut per segment, in
  // plan order.
  for (std::size_t index = 0; index < cuts.size(); ++index) {
    const EditSegment& segment = request.plan.segments[index];
    const auto cut = cut_source_arguments(segment, inputs, seekings, {});
    sound.input_arguments.insert(sound.input_arguments.end(), cut.begin(), cut.end());
    sound.graph += cut_chains(request, segment, cuts[index], index).sound;
    joined += fill_message("[a{}]", {std::to_string(index)});
  }
  // The concat inputs are named [a0], [a1] and so on, one per cut, in order. v=0:a=1 makes concat
  // take and produce sound only.
  sound.graph += fill_message("{}concat=n={}:v=0:a=1[acat];", {joined, std::to_string(cuts.size())});
  return sound;
}

std::string loudness_filter_graph(const RenderRequest& request, const JoinedSound& sound,
                                  std::optional<double> gain_db) {
  // The limiter joins only when a gain is applied, so the first, gainless measurement meters the
  // voice chain alone.
  const std::string limiter = gain_db ? "," + std::string(kOutputLimiter) : std::string();
  return sound.graph +
         fill_message("[acat]{}{},ebur128[aout]",
                      {voice_chain(request.options.normalize_audio, request.options.clean_voice, gain_db), limiter});
}

std::vector<std::string> loudness_arguments(const JoinedSound& sound, const std::string& graph_file) {
  std::vector<std::string> arguments = {"-hide_banner", "-nostdin", "-nostats"};
  arguments.insert(arguments.end(), sound.input_arguments.begin(), sound.input_arguments.end());
  // The graph is read from a file, so its length is not bound by the command line. "-f null -"
  // discards the audio, and only the meter's log on the error output is used.
  arguments.insert(arguments.end(), {"-filter_complex_script", graph_file, "-map", "[aout]", "-f", "null", "-"});
  return arguments;
}

Result<double> read_integrated_loudness(std::string_view error_text) {
  // rfind takes the last summary. For example, "  I:   -23.4 LUFS" is trimmed to "-23.4 LUFS", cut
  // to "-23.4" and read as -23.4.
  const std::size_t summary = error_text.rfind("Summary:");
  if (summary == std::string_view::npos) return fail("FFmpeg không trả kết quả đo độ to giọng nói.");
  for (std::string_view line : text_lines(error_text.substr(summary))) {
    std::string_view text = trim_white_space(line);
    if (!text.starts_with("I:")) continue;
    text = trim_white_space(text.substr(2));
    if (!text.ends_with("LUFS")) continue;
    const auto value = read_decimal_number(trim_white_space(text.substr(0, text.size() - 4)));
    if (!value) continue;
    // A non-finite reading ends the search with the failure below rather than trying later lines.
    if (!std::isfinite(*value)) break;
    return *value;
  }
  return fail("Không đọc được độ to tích hợp của giọng nói.");
}

Result<double> measure_speech_loudness(const ToolRunner& tools, const RenderRequest& request,
                                             const JoinedSound& sound, std::optional<double> gain_db,
                                             const std::filesystem::path& work_folder, std::stop_token stop) {
  constexpr const char* kNotRun = "Không chạy được FFmpeg để đo độ to giọng nói: {}";
  auto graph_file =
      write_ffmpeg_input_file(work_folder / "loudness-graph.txt", loudness_filter_graph(request, sound, gain_db));
  if (!graph_file) return fail(fill_message(kNotRun, {graph_file.error()}));
  auto child = tools.start(
      {"ffmpeg", loudness_arguments(sound, *graph_file), StdioMode::null_device, StdioMode::pipe});
  if (!child) return fail(fill_message(kNotRun, {child.error()}));
  // There is no time limit: the run ends on its own or by the stop token.
  const auto no_deadline = std::chrono::steady_clock::time_point::max();
  auto output = read_child_output(*child, [](std::string_view) {}, no_deadline, stop);
  if (!output) return fail(fill_message(kNotRun, {output.error()}));
  if (output->error_read_failure) return fail(fill_message(kNotRun, {*output->error_read_failure}));
  auto ended = wait_for_child_end(*child, no_deadline, stop);
  if (!ended) return fail(fill_message(kNotRun, {ended.error()}));
  // An output or wait that ended other than by finishing is reported as a cancelled request.
  if (output->end != ChildOutputEnd::finished || ended->end != ChildOutputEnd::finished) {
    return fail(fill_message(kNotRun, {"yêu cầu đã bị hủy."}));
  }
  // The decoding is lossy, so invalid bytes in FFmpeg's log cannot fail the reading.
  const std::string error_text = decode_utf8_lossy(output->error_text);
  if (!ended->exit.succeeded()) {
    return fail(fill_message("Đo độ to giọng nói thất bại: {}",
                             {measurement_failure_detail(error_text, ended->exit)}));
  }
  return read_integrated_loudness(error_text);
}

bool plan_has_audio(const EditPlan& plan) {
  return std::any_of(plan.segments.begin(), plan.segments.end(),
                     [&plan](const EditSegment& segment) { return source_has_audio(plan, segment.source_id); });
}

// For example, a first reading of -20 gives a gain of 6. A second reading of -14.5 gives 6 + 0.5 =
// 6.5. A first reading of -50 gives 36, clamped to 30.
Result<std::optional<double>> decide_voice_gain(const LoudnessMeasurement& measure) {
  auto first = measure(std::nullopt);
  if (!first) return first.failure();
  // Speech at or below -69 LUFS counts as silence, so the result is no gain and no second
  // measurement.
  if (*first <= kSilenceLufs) return std::optional<double>();
  const double first_gain = std::clamp(kTargetLufs - *first, -kMaxGainDb, kMaxGainDb);
  auto second = measure(first_gain);
  if (!second) return second.failure();
  return std::optional<double>(std::clamp(first_gain + (kTargetLufs - *second), -kMaxGainDb, kMaxGainDb));
}

}  // namespace clipmora
