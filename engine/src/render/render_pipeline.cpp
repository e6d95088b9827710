/*
 * Drives one render from request to finished file. It validates the plan, size, rate and paths
 * before anything is written, then prepares hooks, cues, sound files, seek points, grouped sound
 * and voice gain inside a locked workspace. It runs FFmpeg with hardware decoders and falls back
 * to the processor on failure, then checks the part file and moves it into place. Cancellation is
 * tested between stages and inside each FFmpeg run, and the workspace is released whenever
 * render_video returns.
 */
#include "render/render_pipeline.h"

#include <algorithm>
#include <system_error>

#include "core/message_format.h"
#include "vocabulary/progress_payloads.h"
#include "core/utf8_text.h"
#include "platform/files.h"
#include "plans/plan_validation.h"
#include "render/camera_filter.h"
#include "render/caption_file.h"
#include "render/ffmpeg_progress_run.h"
#include "render/hook_duck_filter.h"
#include "render/output_paths.h"
#include "render/output_timeline.h"
#include "render/render_command.h"
#include "render/render_workspace.h"
#include "render/sound_cues.h"
#include "render/sound_effect_catalogue.h"
#include "render/source_seeking.h"
#include "render/speech_loudness.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCancelled = "Đã hủy xuất video theo yêu cầu của bạn.";
constexpr std::uint32_t kLargestSide = 3840;
constexpr std::uint32_t kFastestFrameRate = 120;
// Only the first three plan issues are spelled out; the count in the message covers all of them.
constexpr std::size_t kPlanIssuesShown = 3;

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

Status check_plan(const EditPlan& plan) {
  const auto issues = collect_edit_plan_issues(plan);
  if (issues.empty()) return {};
  std::string shown;
  // Five issues give the total "5" and the first three messages joined by spaces.
  for (std::size_t i = 0; i < std::min(issues.size(), kPlanIssuesShown); ++i) {
    if (i > 0) shown += ' ';
    shown += issues[i].message;
  }
  return fail(fill_message("Kế hoạch dựng có {} lỗi: {}", {std::to_string(issues.size()), shown}));
}

Status check_size_and_rate(const RenderRequest& request, std::uint32_t frame_rate) {
  const auto within = [](std::uint32_t value, std::uint32_t largest) { return value >= 1 && value <= largest; };
  // Both sides must be 1–3840 and even, and the rate 1–120; 1920×1081 fails the evenness check.
  if (!within(request.width, kLargestSide) || !within(request.height, kLargestSide)) {
    return fail("Kích thước đầu ra phải nằm trong khoảng 1–3840 điểm ảnh.");
  }
  if (request.width % 2 != 0 || request.height % 2 != 0) return fail("Kích thước đầu ra phải là số chẵn.");
  if (!within(frame_rate, kFastestFrameRate)) return fail("Tốc độ khung hình phải nằm trong khoảng 1–120.");
  return {};
}

// The cuts' length on the output timeline and the end card's time: the
// expected output length.
std::uint64_t planned_duration_ms(const RenderRequest& request) {
  return total_cut_ms(request) + end_card_time_ms(request);
}

void emit_preparing(const EventSink& sink, std::uint8_t percent, std::string message) {
  emit_render_progress(sink, {percent, RenderPreparing{std::move(message)}});
}

}  // namespace

fs::path render_work_folder(const fs::path& data_dir) { return data_dir / "render-temp"; }

Result<RenderResult> render_video(const RenderRequest& request, const RenderEnvironment& environment,
                                        const EventSink& sink, const CancelFlag& cancel) {
  const ToolRunner& tools = environment.tools;
  // Every check runs before the workspace exists, so a rejected request leaves no files behind.
  if (auto plan = check_plan(request.plan); !plan) return plan.failure();
  if (auto sized = check_size_and_rate(request, output_frame_rate(request)); !sized) return sized.failure();
  auto paths = check_output_path(request.output_path, request.plan.sources);
  if (!paths) return paths.failure();
  auto source_inputs = resolve_source_inputs(request.plan);
  if (!source_inputs) return source_inputs.failure();

  auto hooks = select_hook_overlays(request);
  if (!hooks) return hooks.failure();
  const auto cues = place_sound_cues(request, *hooks);
  auto sound_files = collect_render_sound_files(distinct_cue_files(cues), environment.sound_folder);
  if (!sound_files) return sound_files.failure();
  auto sound_inputs = resolve_sound_inputs(*sound_files);
  if (!sound_inputs) return sound_inputs.failure();

  // From here on the render has files of its own: its workspace, and soon
  // FFmpeg's part file, which the workspace records.
  auto workspace = RenderWorkspace::open(environment.work_folder, paths->part_path);
  if (!workspace) return workspace.failure();

  emit_preparing(sink, 0, "Đang đo độ to giọng nói để chuẩn hóa âm lượng...");
  // ffprobe may read a transport stream for minutes on a slow disk: a cancel
  // stops it at once.
  auto source_seekings =
      probe_source_seekings(tools, request.plan, *source_inputs, CancelOrStop(cancel, environment.stop).token());
  // The probe result carries no failure, so a stop during it is detected here by testing both
  // sources.
  if (cancel.is_set() || environment.stop.stop_requested()) return fail(kCancelled);
  // A plan of many cuts, or of large frames, has its cuts' sound made first,
  // in groups, which the loudness passes and the main command read.
  std::optional<CutGroupFiles> groups;
  // Grouping applies only when the cuts split into more than one group. The group sound is
  // rendered first, and either a failure or a cancelled outcome ends the render.
  if (cut_groups(request.plan, environment.cuts_per_run, environment.pixels_per_run).size() > 1) {
    groups.emplace(request, workspace->folder(), environment.cuts_per_run, environment.pixels_per_run);
    auto sound = groups->render_sound(tools, *source_inputs, source_seekings, cancel, environment.stop);
    if (!sound) return sound.failure();
    if (*sound == FfmpegOutcome::cancelled) return fail(kCancelled);
  }
  // Later passes read either the grouped sound files or the sources directly, through the same
  // JoinedSound.
  const JoinedSound joined_sound =
      groups ? groups->sound() : joined_sound_of_sources(request, *source_inputs, source_seekings);
  std::optional<double> gain_db;
  // Normalisation is skipped when disabled or when the plan has no audio, leaving gain_db empty.
  if (request.options.normalize_audio && plan_has_audio(request.plan)) {
    auto gain = decide_voice_gain([&](std::optional<double> measured_gain) {
      return measure_speech_loudness(tools, request, joined_sound, measured_gain, workspace->folder(),
                                     environment.stop);
    });
    if (!gain) return gain.failure();
    gain_db = *gain;
  }
  // The loudness passes are given only the request's stop, so a cancel set during them is caught
  // here.
  if (cancel.is_set() || environment.stop.stop_requested()) return fail(kCancelled);

  auto caption_path = write_caption_file(request, *hooks, workspace->folder());
  if (!caption_path) return caption_path.failure();

  const std::uint64_t duration_ms = planned_duration_ms(request);
  RenderInputs inputs;
  inputs.gain_db = gain_db;
  inputs.part_path = paths->part_path;
  // Camera and duck filters are built only when their options are on; otherwise they stay unset.
  if (request.options.dynamic_camera) inputs.camera_filter = build_camera_filter(request, *hooks);
  if (request.options.hook_sounds) inputs.duck_filter = build_hook_duck_filter(request, *hooks);
  inputs.cues = cues;
  inputs.sound_inputs = std::move(*sound_inputs);
  inputs.caption_file = *caption_path;
  inputs.source_inputs = std::move(*source_inputs);
  inputs.source_seekings = std::move(source_seekings);

  const auto choice =
      probe_hardware_decoders(tools, request, inputs.source_inputs, sink, environment.stop, environment.probe_time_limit);
  std::string decoder = choice.label;
  emit_preparing(sink, 1,
                 fill_message("Đang chuẩn bị FFmpeg, phụ đề và {} âm thanh đi kèm; đọc video bằng {}...",
                              {std::to_string(cues.size()), decoder}));
  // The grouped graph is used when groups exist. The graph is written to a file in the workspace,
  // and that file is handed to the run.
  const std::string graph =
      groups ? grouped_render_filter_graph(request, inputs) : render_filter_graph(request, inputs);
  auto graph_file = write_ffmpeg_input_file(workspace->folder() / "render-graph.txt", graph);
  if (!graph_file) return fail(fill_message("Không thể khởi động FFmpeg: {}", {graph_file.error()}));
  // One runner for both attempts: grouped renders go through the group files, and others through
  // one progress-reporting FFmpeg command, each with the given decoder map.
  const auto run = [&](const DecoderMap& decoders) {
    if (groups) {
      return groups->render_video(tools, inputs, decoders, *graph_file, sink, cancel, duration_ms, environment.stop);
    }
    return run_ffmpeg_with_progress(tools, build_render_command(request, inputs, decoders, *graph_file), sink, cancel,
                                    duration_ms, environment.stop);
  };
  auto outcome = run(choice.decoders);
  // The processor rerun happens only when the first run failed with an error rather than a
  // cancelled outcome, hardware decoders were in use, and no cancel is set. The partial output is
  // removed first; an empty decoder map means processor decoding.
  if (!outcome && !choice.decoders.empty() && !cancel.is_set()) {
    remove_quietly(paths->part_path);
    emit_preparing(sink, 1, "Card đồ họa lỗi khi xuất, đang xuất lại bằng CPU...");
    decoder = cpu_fallback_label(outcome.error());
    outcome = run({});
  }
  // A cancelled outcome and an error both remove the part file, but only an error keeps its own
  // message.
  if (!outcome || *outcome == FfmpegOutcome::cancelled) {
    remove_quietly(paths->part_path);
    return outcome ? fail(kCancelled) : outcome.failure();
  }

  emit_render_progress(sink, {99, RenderVerifying{"Đang kiểm tra video đầu ra..."}});
  auto written = file_metadata(paths->part_path);
  if (!written) return fail(fill_message("Không đọc được video đầu ra: {}", {written.error()}));
  // An empty output counts as a failure, and its part file is removed.
  if (written->size_bytes == 0) {
    remove_quietly(paths->part_path);
    return fail("FFmpeg tạo ra tệp rỗng.");
  }
  // Only after these checks does the part file take the chosen name.
  if (auto moved = move_into_place(*paths); !moved) return moved.failure();

  // The reported duration is the planned one, and decoder holds the rerun's label when a rerun
  // happened.
  RenderResult result{path_text(paths->final_path), duration_ms, written->size_bytes, decoder};
  emit_render_progress(sink, {100, RenderCompleted{result.output_path}});
  return result;
}

}  // namespace clipmora
