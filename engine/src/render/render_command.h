#pragma once

// The one FFmpeg command of a render: an input per plan segment (read from
// where its source's picture and sound can be decoded, its times counted
// from the cut's start on the file's clock), an input per sound file, and
// one filter graph, read from a file, that takes each cut's frames and sound
// on the file's clock, scales and pads the frames, makes each cut its whole
// number of frames (holding the frame shown at its start until the picture
// starts, and its last frame when the picture ends early) and its sound as
// long (silence where the source has none), joins them (a cut that lies
// after its source's picture has ended holding the frame before it, or
// black at the start), moves the camera,
// burns the captions, cleans and levels the voice, mixes the sound effects,
// limits the sound and pads both for the end card, whose picture starts at
// the frame where the cuts end; H.264/AAC out, progress on standard output.
// Times are seconds with exactly three decimals.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/render_request.h"
#include "render/decoder_probe.h"
#include "render/ffmpeg_inputs.h"
#include "render/output_timeline.h"
#include "render/sound_cues.h"
#include "render/source_seeking.h"
#include "tools/tool_runner.h"

namespace clipmora {

// What the render prepares for its FFmpeg command besides the request.
struct RenderInputs {
  std::optional<double> gain_db;  // the voice gain of the loudness passes
  std::filesystem::path part_path;  // FFmpeg's output file
  std::optional<std::string> camera_filter;
  std::optional<std::string> duck_filter;
  std::vector<SoundCue> cues;  // sorted by time
  // The FFmpeg input of each distinct cue file, in order of first use.
  std::vector<std::string> sound_inputs;
  std::optional<std::filesystem::path> caption_file;
  FfmpegSourceInputs source_inputs;
  SourceSeekings source_seekings;
};

// The limiter at the end of the sound of a levelled render (and of the
// loudness measurement with a gain).
inline constexpr std::string_view kOutputLimiter =
    "aresample=192000,alimiter=limit=0.66:level=0:attack=1:release=50,aresample=48000";

// The number of 48 kHz samples of `frames` output frames at `frame_rate`,
// rounded down, so that the sound of a cut never outlasts its picture.
std::uint64_t cut_sample_count(std::uint64_t frames, std::uint32_t frame_rate);

// The FFmpeg input of one cut from the source input `input`, with the
// options before it: FFmpeg seeks to the key frame at or before the cut's
// start (cut_seek_ms) or reads the file from its start, keeps every frame
// from there, and counts the times from the cut's start on the file's clock
// (0 is the cut's start). No length is given: the cut's chains end its
// reading.
std::vector<std::string> cut_input_arguments(const EditSegment& cut, const std::string& input,
                                             const SourceSeeking& seeking);

// The picture of segment input `input` as "[v{input}]", `frames` frames of
// `width` x `height` at `frame_rate` a second: frame k is the source's frame
// shown at the cut's start plus k frames on the file's clock (the first
// frame of a picture that starts later held until it does, the last one of
// a picture that ends sooner held to the end), scaled to fit and padded
// with black.
std::string segment_video_chain(std::size_t input, std::uint32_t width, std::uint32_t height,
                                std::uint32_t frame_rate, std::uint64_t frames);

// The sound of segment input `input` as "[a{input}]", 48 kHz stereo and
// `samples` long: the cut's `cut_ms` of sound on the file's clock,
// with silence where the source has none (before a sound track that starts
// after the cut does, after one that ends before it), an 8 ms fade in and
// out (none below 32 ms), cut short at `samples` when it is longer and
// followed by silence when it is shorter; or stereo silence when its source
// has no sound.
std::string segment_audio_chain(std::size_t input, bool has_audio, std::uint64_t cut_ms, std::uint64_t samples);

// The voice filters: clean-up when `clean`, the gain (in dB, two decimals)
// when `normalize` and there is one; "anull" when neither.
std::string voice_chain(bool normalize, bool clean, std::optional<double> gain_db);

// Whether the plan's source of this id has sound (false for an unknown id).
bool source_has_audio(const EditPlan& plan, const std::string& source_id);

// The FFmpeg input of one cut from its source (cut_input_arguments), read
// with the source's hardware decoder when `decoders` holds one.
std::vector<std::string> cut_source_arguments(const EditSegment& segment, const FfmpegSourceInputs& sources,
                                              const SourceSeekings& seekings, const DecoderMap& decoders);

// The picture and the sound of one cut read from FFmpeg input `input`, as
// "[v{input}]" and "[a{input}]": its segment_video_chain, `placed.frames`
// frames one output frame apart from 0, and its segment_audio_chain of
// those frames.
struct CutChains {
  std::string picture;
  std::string sound;
};
CutChains cut_chains(const RenderRequest& request, const EditSegment& segment, const PlacedCut& placed,
                     std::size_t input);

// The graph from the cuts on: "[v0][a0][v1][a1]..." of every cut joined,
// the camera, the captions, the voice, the sound effects (the first of whose
// files is FFmpeg input `first_sound_input`), the limiter and the end card.
std::string joined_cuts_graph(const RenderRequest& request, const RenderInputs& inputs,
                              std::size_t first_sound_input);

// The FFmpeg arguments after the cuts' inputs: the sound files' inputs, the
// filter graph read from the FFmpeg input `graph_file`, H.264/AAC out to the
// part file with the progress on standard output.
std::vector<std::string> render_output_arguments(const RenderInputs& inputs, const std::string& graph_file);

// The filter graph of the render with every cut read from its source, an
// input of its own (build_render_command).
std::string render_filter_graph(const RenderRequest& request, const RenderInputs& inputs);

// The render's FFmpeg command, which reads the filter graph (render_filter_graph)
// from the FFmpeg input `graph_file` (see write_ffmpeg_input_file): standard
// output (the progress) and standard error piped. Sources in `decoders` are
// read with their hardware decoder.
ToolRun build_render_command(const RenderRequest& request, const RenderInputs& inputs, const DecoderMap& decoders,
                             const std::string& graph_file);

}  // namespace clipmora
