#pragma once

// Renders of many cuts in bounded memory. FFmpeg opens every input of a run
// when it starts and holds decoded frames of each until the run's filter
// graph is under way, so one run's memory grows with its cuts and with the
// size of their sources' frames: with every cut an input, a plan of a
// thousand cuts needs many gigabytes, and so do a few cuts of 4K footage. A
// plan of more than kCutsPerRun cuts, or of more source pixels than
// kPixelsPerRun, is therefore rendered in groups, each by FFmpeg runs of its
// own into the render's workspace, the cuts decoded on one thread each and
// two groups' runs at a time. A picture run reads at most kCutsPerRun cuts
// and kPixelsPerRun; a sound run decodes no picture and reads kCutsPerRun
// cuts whatever their frames:
//
//   sound-<g>.nut     the group's cuts' sound one after another, exactly
//                     (32-bit float PCM), made before the loudness passes
//   picture-<g>.mkv   their picture with the times the one command joins
//                     them at (a cut whose source's picture has ended is a
//                     gap, also at the file's start), losslessly (H.264 at
//                     quantizer 0, whose stream and Matroska keep the colour
//                     description of the group's first frame, a cut's, as
//                     the one command's encoder keeps its first frame's),
//                     beside a sound as long (FLAC) that starts the file at
//                     0, made before the main command
//   sound-list.txt, picture-list.txt   the groups in order, by whole path,
//                     for FFmpeg's concat demuxer
//
// The loudness passes and the main command then read the groups one after
// another as one input each. The main command splits them back into the
// cuts by their frames' times and their sample counts and gives each cut
// the times its chains gave it (its frames one output frame apart from 0,
// its samples counted from 0), so that the rest of its graph
// (joined_cuts_graph) runs on the same frames and samples, with the same
// times, as when every cut is read from its source: the video is the same,
// frame for frame and sample for sample. No run has an output that nothing
// reads in turn: FFmpeg asks first for the output that has had the oldest
// frame, so that a sink left waiting for a later frame would have the
// decoders run ahead, and every frame up to it wait in memory.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "core/result.h"
#include "formats/render_request.h"
#include "render/decoder_probe.h"
#include "render/ffmpeg_inputs.h"
#include "render/ffmpeg_progress_run.h"
#include "render/output_timeline.h"
#include "render/render_command.h"
#include "render/render_job_registry.h"
#include "render/speech_loudness.h"
#include "tools/tool_runner.h"
#include "vocabulary/event_sink.h"

namespace clipmora {

// The most cuts one FFmpeg run of a render reads. A plan of no more (and of
// no more than kPixelsPerRun) renders with the one command of
// render_command.h. (At 1080 x 1920 from sources of that size, such a run
// takes some 1.4 GB with the decoders' own threads, and a group run about
// 450 MB.)
inline constexpr std::size_t kCutsPerRun = 16;

// The most source pixels one FFmpeg run of a render reads: a cut counts the
// pixels of its source's frame, which its decoder holds several of, so that
// a run reads the 16 cuts of 1080 x 1920 footage above but only 4 of
// 2160 x 3840 footage. A cut larger than this is read by a run of its own.
// (From 2160 x 3840 phone footage with B-frames, a group's picture run of 4
// cuts takes some 570 MB, where one of 16 took 1.9 GB.)
inline constexpr std::uint64_t kPixelsPerRun = std::uint64_t{kCutsPerRun} * 1080 * 1920;

// The pixels of the frame of the cut's source; a source whose size the plan
// does not give counts as 2160 x 3840, the frame of a phone's 4K footage.
std::uint64_t cut_pixels(const EditPlan& plan, const EditSegment& cut);

// Cuts [first, end) of the plan, in plan order.
struct CutGroup {
  std::size_t first = 0;
  std::size_t end = 0;

  bool operator==(const CutGroup&) const = default;
};

// The plan's cuts in groups, in plan order: each as many cuts as follow one
// another within `cuts_per_run` cuts and `pixels_per_run` pixels
// (cut_pixels), and at least one. A plan of one group renders with the one
// command.
std::vector<CutGroup> cut_groups(const EditPlan& plan, std::size_t cuts_per_run, std::uint64_t pixels_per_run);

// The group's sound chains joined as "[sound]".
std::string sound_group_graph(const RenderRequest& request, const std::vector<PlacedCut>& cuts,
                              const CutGroup& group);

// The group's picture chains joined as "[picture]", each cut as long as its
// sound, which is joined as "[stand]", so that a cut without any frame (its
// source's picture ended before it) leaves a gap of its length.
std::string picture_group_graph(const RenderRequest& request, const std::vector<PlacedCut>& cuts,
                                const CutGroup& group, const SourceSeekings& seekings);

// The FFmpeg command that writes the group's sound (sound_group_graph, read
// from the FFmpeg input `graph_file`) to `output`; or its picture
// (picture_group_graph), its sources read with their decoders in `decoders`.
// Each cut is read as the one command reads it (cut_source_arguments), both
// streams of a cut at 0 ms of an MPEG-TS or MPEG-PS file with sound: the
// sound run copies such a cut's first picture packet to an output that keeps
// nothing, so that it decodes no picture. Standard output (the progress of a
// picture run) and standard error piped.
ToolRun sound_group_command(const RenderRequest& request, const CutGroup& group, const FfmpegSourceInputs& sources,
                            const SourceSeekings& seekings, const std::string& graph_file,
                            const std::filesystem::path& output);
ToolRun picture_group_command(const RenderRequest& request, const CutGroup& group,
                              const FfmpegSourceInputs& sources, const SourceSeekings& seekings,
                              const DecoderMap& decoders, const std::string& graph_file,
                              const std::filesystem::path& output);

// The main command's filter graph over the groups: the picture groups
// (FFmpeg input 0) and the sound groups (input 1) split back into the cuts
// "[v{i}]" and "[a{i}]", then joined_cuts_graph with the sound files from
// input 2 on.
std::string grouped_render_filter_graph(const RenderRequest& request, const RenderInputs& inputs);

// The main command over the groups, whose lists (of whole paths) are the
// FFmpeg inputs `picture_list` and `sound_list`; otherwise
// build_render_command's.
ToolRun build_grouped_render_command(const RenderInputs& inputs, const std::string& picture_list,
                                     const std::string& sound_list, const std::string& graph_file);

// The sound of the groups listed in the FFmpeg input `sound_list`, for the
// loudness passes.
JoinedSound joined_sound_of_groups(const std::string& sound_list);

// The groups of one render, in its workspace folder.
class CutGroupFiles {
 public:
  // The request's cuts in groups of at most `cuts_per_run` cuts, and of
  // `pixels_per_run` for the picture (see above).
  CutGroupFiles(const RenderRequest& request, std::filesystem::path folder, std::size_t cuts_per_run,
                std::uint64_t pixels_per_run);

  // Makes every group's sound file, two runs at a time, and their list;
  // `cancelled` as soon as the cancel flag is set or the request stops
  // (FFmpeg killed). A failed run gives its run_ffmpeg_with_progress message.
  Result<FfmpegOutcome> render_sound(const ToolRunner& tools, const FfmpegSourceInputs& sources,
                                     const SourceSeekings& seekings, const CancelFlag& cancel, std::stop_token stop);

  // The sound made by render_sound.
  const JoinedSound& sound() const { return sound_; }

  // Makes every group's picture file (again, after a failed attempt), two
  // runs at a time, the first of each two showing its progress, then
  // runs the main command, which reads its graph (grouped_render_filter_graph)
  // from the FFmpeg input `graph_file`. The picture runs make the first half
  // of the "rendering" progress and the main command the second. The first
  // failure or cancellation ends it.
  Result<FfmpegOutcome> render_video(const ToolRunner& tools, const RenderInputs& inputs,
                                     const DecoderMap& decoders, const std::string& graph_file,
                                     const EventSink& sink, const CancelFlag& cancel, std::uint64_t expected_ms,
                                     std::stop_token stop);

 private:
  std::filesystem::path group_file(std::string_view kind, std::size_t group, std::string_view extension) const;
  // Writes the list of the files of `groups` of this kind; its FFmpeg input.
  Result<std::string> write_list(const std::vector<CutGroup>& groups, std::string_view kind,
                                 std::string_view extension) const;

  const RenderRequest& request_;
  std::filesystem::path folder_;
  std::vector<PlacedCut> cuts_;
  std::vector<CutGroup> sound_groups_;
  std::vector<CutGroup> groups_;  // of the picture
  std::string sound_list_;  // the FFmpeg input of the sound groups' list
  JoinedSound sound_;
};

}  // namespace clipmora
