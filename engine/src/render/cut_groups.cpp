#include "render/cut_groups.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

#include "core/message_format.h"
#include "platform/system_error_text.h"

namespace clipmora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSound = "sound";
constexpr std::string_view kPicture = "picture";
constexpr std::string_view kSoundExtension = ".nut";
constexpr std::string_view kPictureExtension = ".mkv";
// The main command's sound of the groups as the cuts' chains give it: 32-bit
// float samples in planes, two channels.
constexpr std::string_view kCutSoundFormat = "aformat=sample_fmts=fltp:channel_layouts=stereo";
constexpr std::uint32_t kUnknownFrameWidth = 2160;
constexpr std::uint32_t kUnknownFrameHeight = 3840;

std::vector<std::string> base_arguments() { return {"-hide_banner", "-nostdin", "-loglevel", "error"}; }

// Every cut of the group read from its source on one decoding thread: a
// decoder's threads each hold frames of their own, and the cuts of a group
// are decoded one after another anyway.
void add_group_inputs(std::vector<std::string>& arguments, const RenderRequest& request, const CutGroup& group,
                      const FfmpegSourceInputs& sources, const SourceSeekings& seekings,
                      const DecoderMap& decoders) {
  for (std::size_t cut = group.first; cut < group.end; ++cut) {
    arguments.insert(arguments.end(), {"-threads", "1"});
    const auto cut_arguments = cut_source_arguments(request.plan.segments[cut], sources, seekings, decoders);
    arguments.insert(arguments.end(), cut_arguments.begin(), cut_arguments.end());
  }
}

// The positions in a joined stream where each cut but the first starts, as
// a segment filter takes them ("4|9|12"), each as `text_of` writes it.
template <typename CountOf, typename TextOf>
std::string split_points(std::size_t cut_count, CountOf count_of, TextOf text_of) {
  std::string points;
  std::uint64_t position = 0;
  for (std::size_t cut = 0; cut + 1 < cut_count; ++cut) {
    position += count_of(cut);
    if (!points.empty()) points.push_back('|');
    points += text_of(position);
  }
  return points;
}

// Microseconds as seconds with six decimals ("1.016667").
std::string microseconds_text(std::uint64_t us) {
  std::string fraction = std::to_string(us % 1'000'000);
  return std::to_string(us / 1'000'000) + "." + std::string(6 - fraction.size(), '0') + fraction;
}

std::string numbered_labels(std::string_view prefix, std::size_t count) {
  std::string labels;
  for (std::size_t i = 0; i < count; ++i) labels += fill_message("[{}{}]", {std::string(prefix), std::to_string(i)});
  return labels;
}

// Runs the groups' commands (`command_of(group)`) two at a time: a group's
// run decodes its cuts one after another on one thread, so two of them use
// the processors the one command's decoders used, while each run's memory
// stays that of its group. The first run of a pair shows its progress
// (`progress_of(group)`), the second is silent. A failure or cancellation
// of the first stops the second; either ends the runs.
template <typename CommandOf, typename ProgressOf>
Result<FfmpegOutcome> run_two_at_a_time(std::size_t count, CommandOf command_of, ProgressOf progress_of,
                                        const ToolRunner& tools, const EventSink& sink, const CancelFlag& cancel,
                                        std::uint64_t expected_ms, std::stop_token stop) {
  for (std::size_t group = 0; group < count; group += 2) {
    auto first = command_of(group);
    if (!first) return fail(first.error());
    if (group + 1 == count) {
      auto outcome = run_ffmpeg_with_progress(tools, *first, sink, cancel, expected_ms, stop, progress_of(group));
      if (!outcome || *outcome == FfmpegOutcome::cancelled) return outcome;
      continue;
    }
    auto second = command_of(group + 1);
    if (!second) return fail(second.error());
    std::optional<Result<FfmpegOutcome>> second_outcome;
    {
      std::jthread partner([&](std::stop_token partner_stop) {
        second_outcome = run_ffmpeg_with_progress(tools, *second, sink, cancel, expected_ms, partner_stop,
                                                  RunProgress{.silent = true});
      });
      const std::stop_callback forward_stop(stop, [&partner] { partner.request_stop(); });
      auto outcome = run_ffmpeg_with_progress(tools, *first, sink, cancel, expected_ms, stop, progress_of(group));
      if (!outcome || *outcome == FfmpegOutcome::cancelled) {
        partner.request_stop();
        return outcome;
      }
      partner.join();  // before leaving, which would stop it
    }
    if (!*second_outcome || **second_outcome == FfmpegOutcome::cancelled) return *second_outcome;
  }
  return FfmpegOutcome::completed;
}

}  // namespace

std::uint64_t cut_pixels(const EditPlan& plan, const EditSegment& cut) {
  const auto source = std::find_if(plan.sources.begin(), plan.sources.end(),
                                   [&](const SourceVideo& video) { return video.id == cut.source_id; });
  if (source == plan.sources.end() || source->width == 0 || source->height == 0) {
    return std::uint64_t{kUnknownFrameWidth} * kUnknownFrameHeight;
  }
  return std::uint64_t{source->width} * source->height;
}

std::vector<CutGroup> cut_groups(const EditPlan& plan, std::size_t cuts_per_run, std::uint64_t pixels_per_run) {
  std::vector<CutGroup> groups;
  std::uint64_t pixels = 0;
  for (std::size_t cut = 0; cut < plan.segments.size(); ++cut) {
    const std::uint64_t cut_size = cut_pixels(plan, plan.segments[cut]);
    if (groups.empty() || groups.back().end - groups.back().first >= cuts_per_run ||
        pixels + cut_size > pixels_per_run) {
      groups.push_back({cut, cut});
      pixels = 0;
    }
    groups.back().end = cut + 1;
    pixels += cut_size;
  }
  return groups;
}

namespace {

// FFmpeg counts the times of an MPEG-TS or MPEG-PS file opened at its start
// (neither "-ss" nor "-itsoffset": a cut at 0 ms) from the earliest start of
// the streams that its run reads, not of the file: a group run that read only
// the picture, or only the sound, of such a cut would move that stream to 0
// where the file's other stream starts earlier (a picture a frame or two late,
// a sound late, AAC's priming). Such a cut's other stream is read as well, as
// the one command reads it: its sound is its stand-in in the picture run
// (picture_group_graph), and its picture is copied to nothing in the sound run
// (sound_group_command).
bool reads_both_streams(const RenderRequest& request, const SourceSeekings& seekings, const EditSegment& cut) {
  return cut.start_ms == 0 && source_seeking(seekings, cut.source_id).key_frames &&
         source_has_audio(request.plan, cut.source_id);
}

}  // namespace

std::string sound_group_graph(const RenderRequest& request, const std::vector<PlacedCut>& cuts,
                              const CutGroup& group) {
  std::string graph;
  std::string joined;
  for (std::size_t cut = group.first; cut < group.end; ++cut) {
    const std::string input = std::to_string(cut - group.first);
    graph += cut_chains(request, request.plan.segments[cut], cuts[cut], cut - group.first).sound;
    joined += fill_message("[a{}]", {input});
  }
  return graph + fill_message("{}concat=n={}:v=0:a=1[sound]", {joined, std::to_string(group.end - group.first)});
}

std::string picture_group_graph(const RenderRequest& request, const std::vector<PlacedCut>& cuts,
                                const CutGroup& group, const SourceSeekings& seekings) {
  // The cuts, each with a sound as long as its frames, joined as the one
  // command joins them: a cut whose source's picture has ended before it
  // (whose chain gives no frame) leaves a gap of its length among the
  // frames' times, also at the group's start. The sound goes into the file
  // beside the picture, so that the file starts at 0 whatever its first
  // frame's time, and so that the joining reads each cut's sound in turn, as
  // it reads its frames. It is silence, or the cut's own sound where the cut
  // reads both streams of its source.
  const std::uint32_t rate = output_frame_rate(request);
  std::string graph;
  std::string joined;
  for (std::size_t cut = group.first; cut < group.end; ++cut) {
    const EditSegment& segment = request.plan.segments[cut];
    const std::size_t input = cut - group.first;
    const CutChains chains = cut_chains(request, segment, cuts[cut], input);
    graph += chains.picture;
    graph += reads_both_streams(request, seekings, segment)
                 ? chains.sound
                 : segment_audio_chain(input, false, 0, cut_sample_count(cuts[cut].frames, rate));
    joined += fill_message("[v{}][a{}]", {std::to_string(input), std::to_string(input)});
  }
  return graph +
         fill_message("{}concat=n={}:v=1:a=1[picture][stand]", {joined, std::to_string(group.end - group.first)});
}

ToolRun sound_group_command(const RenderRequest& request, const CutGroup& group, const FfmpegSourceInputs& sources,
                            const SourceSeekings& seekings, const std::string& graph_file, const fs::path& output) {
  std::vector<std::string> arguments = base_arguments();
  add_group_inputs(arguments, request, group, sources, seekings, {});
  arguments.insert(arguments.end(), {"-filter_complex_script", graph_file, "-map", "[sound]", "-c:a", "pcm_f32le",
                                     "-f", "nut", output.string()});
  // The picture of a cut that reads both streams: its first packet copied to
  // an output that keeps nothing, so that the picture is read but never
  // decoded, and read no further than the cut's sound.
  std::vector<std::string> pictures;
  for (std::size_t cut = group.first; cut < group.end; ++cut) {
    if (!reads_both_streams(request, seekings, request.plan.segments[cut])) continue;
    pictures.insert(pictures.end(), {"-map", std::to_string(cut - group.first) + ":v:0"});
  }
  if (!pictures.empty()) {
    arguments.insert(arguments.end(), pictures.begin(), pictures.end());
    arguments.insert(arguments.end(), {"-c:v", "copy", "-frames:v", "1", "-f", "null", "-"});
  }
  return {"ffmpeg", std::move(arguments), StdioMode::pipe, StdioMode::pipe};
}

ToolRun picture_group_command(const RenderRequest& request, const CutGroup& group,
                              const FfmpegSourceInputs& sources, const SourceSeekings& seekings,
                              const DecoderMap& decoders, const std::string& graph_file, const fs::path& output) {
  std::vector<std::string> arguments = base_arguments();
  add_group_inputs(arguments, request, group, sources, seekings, decoders);
  // Every frame kept with its time (no frame rate imposed), lossless; the
  // cuts' sound beside it (see picture_group_graph), which FLAC stores in
  // next to nothing where it is silence.
  arguments.insert(arguments.end(), {"-filter_complex_script", graph_file, "-map", "[picture]", "-map", "[stand]",
                                     "-fps_mode", "passthrough", "-c:v", "libx264", "-preset", "ultrafast", "-qp",
                                     "0", "-c:a", "flac", "-f", "matroska", "-progress", "pipe:1", "-nostats",
                                     output.string()});
  return {"ffmpeg", std::move(arguments), StdioMode::pipe, StdioMode::pipe};
}

std::string grouped_render_filter_graph(const RenderRequest& request, const RenderInputs& inputs) {
  const auto cuts = place_cuts(request);
  const std::uint32_t rate = output_frame_rate(request);
  // The groups' picture holds the cuts' frames one after another on a clock
  // of whole output frames (the groups' list gives each group the length of
  // its cuts' frames): it is split half a frame before the frame where each
  // cut starts, so that a cut whose picture left a gap gets no frame, as in
  // the one command. Every output is a cut that the joining reads in turn,
  // so that the split decodes no further than the cut being joined.
  const std::string times = split_points(
      cuts.size(), [&](std::size_t cut) { return cuts[cut].frames; },
      [rate](std::uint64_t frame) { return microseconds_text(((2 * frame - 1) * 1'000'000 + rate) / (2 * rate)); });
  const std::string samples = split_points(
      cuts.size(), [&](std::size_t cut) { return cut_sample_count(cuts[cut].frames, rate); },
      [](std::uint64_t sample) { return std::to_string(sample); });
  std::string graph = fill_message("[0:v:0]segment=timestamps={}{};", {times, numbered_labels("p", cuts.size())});
  graph += fill_message("[1:a:0]{},asegment=samples={}{};",
                        {std::string(kCutSoundFormat), samples, numbered_labels("q", cuts.size())});
  // Each cut's frames one output frame apart from 0 at the output frame
  // rate, its samples counted from 0, as its chains made them.
  const std::string rate_text = std::to_string(rate);
  for (std::size_t cut = 0; cut < cuts.size(); ++cut) {
    const std::string c = std::to_string(cut);
    graph += fill_message("[p{}]setpts=N/({}*TB),fps={}[v{}];[q{}]asetpts=N/SR/TB[a{}];",
                          {c, rate_text, rate_text, c, c, c});
  }
  return graph + joined_cuts_graph(request, inputs, 2);
}

ToolRun build_grouped_render_command(const RenderInputs& inputs, const std::string& picture_list,
                                     const std::string& sound_list, const std::string& graph_file) {
  std::vector<std::string> arguments = base_arguments();
  // Lists of whole paths, which "-safe 0" allows.
  arguments.insert(arguments.end(), {"-f", "concat", "-safe", "0", "-i", picture_list, "-f", "concat", "-safe", "0",
                                     "-i", sound_list});
  const auto output = render_output_arguments(inputs, graph_file);
  arguments.insert(arguments.end(), output.begin(), output.end());
  return {"ffmpeg", std::move(arguments), StdioMode::pipe, StdioMode::pipe};
}

JoinedSound joined_sound_of_groups(const std::string& sound_list) {
  return {{"-f", "concat", "-safe", "0", "-i", sound_list},
          fill_message("[0:a:0]{}[acat];", {std::string(kCutSoundFormat)})};
}

CutGroupFiles::CutGroupFiles(const RenderRequest& request, fs::path folder, std::size_t cuts_per_run,
                             std::uint64_t pixels_per_run)
    : request_(request),
      folder_(std::move(folder)),
      cuts_(place_cuts(request)),
      sound_groups_(cut_groups(request.plan, cuts_per_run, std::numeric_limits<std::uint64_t>::max())),
      groups_(cut_groups(request.plan, cuts_per_run, pixels_per_run)) {}

fs::path CutGroupFiles::group_file(std::string_view kind, std::size_t group, std::string_view extension) const {
  return folder_ / fill_message("{}-{}{}", {std::string(kind), std::to_string(group), std::string(extension)});
}

Result<std::string> CutGroupFiles::write_list(const std::vector<CutGroup>& groups, std::string_view kind,
                                              std::string_view extension) const {
  // Each file as its "file:" input and its whole path (which "-safe 0" lets
  // the list name), in single quotes, a quote in it written as '\'': the
  // concat demuxer would resolve a name relative to the list by the rules of
  // URLs, where "#" or "?" in the folder's path starts something else. The
  // picture of a group lasts its cuts' frames.
  const std::uint32_t rate = output_frame_rate(request_);
  const auto frames_us = [rate](std::uint64_t frames) { return (frames * 1'000'000 + rate / 2) / rate; };
  std::string list = "ffconcat version 1.0\n";
  std::uint64_t frames = 0;
  for (std::size_t group = 0; group < groups.size(); ++group) {
    auto input = ffmpeg_file_input(group_file(kind, group, extension));
    if (!input) return fail(system_error_text(ENOENT));
    std::string quoted;
    for (char c : *input) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    list += "file '" + quoted + "'\n";
    if (kind != kPicture) continue;
    const std::uint64_t start_us = frames_us(frames);
    for (std::size_t cut = groups[group].first; cut < groups[group].end; ++cut) frames += cuts_[cut].frames;
    list += "duration " + microseconds_text(frames_us(frames) - start_us) + "\n";
  }
  return write_ffmpeg_input_file(folder_ / fill_message("{}-list.txt", {std::string(kind)}), list);
}

Result<FfmpegOutcome> CutGroupFiles::render_sound(const ToolRunner& tools, const FfmpegSourceInputs& sources,
                                                  const SourceSeekings& seekings, const CancelFlag& cancel,
                                                  std::stop_token stop) {
  const EventSink no_events([](JsonValue) {});
  auto command_of = [&](std::size_t group) -> Result<ToolRun> {
    auto graph_file = write_ffmpeg_input_file(group_file("sound-graph", group, ".txt"),
                                              sound_group_graph(request_, cuts_, sound_groups_[group]));
    if (!graph_file) return fail(fill_message("Không thể khởi động FFmpeg: {}", {graph_file.error()}));
    return sound_group_command(request_, sound_groups_[group], sources, seekings, *graph_file,
                               group_file(kSound, group, kSoundExtension));
  };
  auto outcome = run_two_at_a_time(
      sound_groups_.size(), command_of, [](std::size_t) { return RunProgress{.silent = true}; }, tools, no_events,
      cancel, 0, stop);
  if (!outcome || *outcome == FfmpegOutcome::cancelled) return outcome;
  auto list = write_list(sound_groups_, kSound, kSoundExtension);
  if (!list) return fail(fill_message("Không thể khởi động FFmpeg: {}", {list.error()}));
  sound_list_ = *list;
  sound_ = joined_sound_of_groups(*list);
  return FfmpegOutcome::completed;
}

Result<FfmpegOutcome> CutGroupFiles::render_video(const ToolRunner& tools, const RenderInputs& inputs,
                                                  const DecoderMap& decoders, const std::string& graph_file,
                                                  const EventSink& sink, const CancelFlag& cancel,
                                                  std::uint64_t expected_ms, std::stop_token stop) {
  auto command_of = [&](std::size_t group) -> Result<ToolRun> {
    const fs::path output = group_file(kPicture, group, kPictureExtension);
    std::error_code ignored;
    fs::remove(output, ignored);  // made by an attempt before
    auto group_graph =
        write_ffmpeg_input_file(group_file("picture-graph", group, ".txt"),
                                picture_group_graph(request_, cuts_, groups_[group], inputs.source_seekings));
    if (!group_graph) return fail(fill_message("Không thể khởi động FFmpeg: {}", {group_graph.error()}));
    return picture_group_command(request_, groups_[group], inputs.source_inputs, inputs.source_seekings, decoders,
                                 *group_graph, output);
  };
  auto progress_of = [&](std::size_t group) {
    return RunProgress{cuts_[groups_[group].first].output_start_ms / 2, 2};
  };
  auto outcome = run_two_at_a_time(groups_.size(), command_of, progress_of, tools, sink, cancel, expected_ms, stop);
  if (!outcome || *outcome == FfmpegOutcome::cancelled) return outcome;
  auto picture_list = write_list(groups_, kPicture, kPictureExtension);
  if (!picture_list) return fail(fill_message("Không thể khởi động FFmpeg: {}", {picture_list.error()}));
  return run_ffmpeg_with_progress(tools, build_grouped_render_command(inputs, *picture_list, sound_list_, graph_file),
                                  sink, cancel, expected_ms, stop, {expected_ms / 2, 2});
}

}  // namespace clipmora
