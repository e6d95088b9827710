#include "render/render_command.h"

#include <algorithm>

#include "core/message_format.h"
#include "render/caption_file.h"
#include "render/output_timeline.h"
#include "render/render_numbers.h"

namespace clipmora {
namespace {

constexpr std::uint64_t kFadeMs = 8;
constexpr std::uint64_t kShortestFadedSegmentMs = 32;
constexpr std::uint64_t kSampleRate = 48000;
constexpr std::uint64_t kCueFadeOutMs = 150;
constexpr std::string_view kStereo48k = "aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo";

// The cues of each distinct file, files in order of first use.
std::vector<std::vector<const SoundCue*>> cues_by_file(const std::vector<SoundCue>& cues) {
  const auto files = distinct_cue_files(cues);
  std::vector<std::vector<const SoundCue*>> grouped(files.size());
  for (const SoundCue& cue : cues) {
    const auto file = std::find(files.begin(), files.end(), cue.file);
    grouped[static_cast<std::size_t>(file - files.begin())].push_back(&cue);
  }
  return grouped;
}

// The sound effects: each file (FFmpeg inputs from `first_input` on) split
// into one stream per cue, each cue cut, faded, delayed and set to its
// volume as "[sfx{c}]".
std::string sound_effect_chains(const std::vector<SoundCue>& cues, std::size_t first_input) {
  std::string graph;
  std::size_t running = 0;
  const auto grouped = cues_by_file(cues);
  for (std::size_t file = 0; file < grouped.size(); ++file) {
    const std::string k = std::to_string(file);
    std::string outputs;
    for (std::size_t j = 0; j < grouped[file].size(); ++j) outputs += fill_message("[s{}c{}]", {k, std::to_string(j)});
    graph += fill_message(
        "[{}:a:0]aresample=48000,{},highpass=f=110,asplit={}{};",
        {std::to_string(first_input + file), kStereo48k, std::to_string(grouped[file].size()), outputs});
    for (std::size_t j = 0; j < grouped[file].size(); ++j) {
      const SoundCue& cue = *grouped[file][j];
      std::string skip;
      if (cue.skip_ms != 0) skip = fill_message("atrim=start={},asetpts=PTS-STARTPTS,", {seconds_text(cue.skip_ms)});
      std::string length;
      if (cue.length_ms) {
        length = fill_message("atrim=end={},afade=t=out:st={}:d=0.150,",
                              {seconds_text(*cue.length_ms), seconds_text(saturating_difference(*cue.length_ms, kCueFadeOutMs))});
      }
      const std::string at = std::to_string(cue.at_ms);
      graph += fill_message("[s{}c{}]{}{}adelay={}|{},volume={}[sfx{}];",
                            {k, std::to_string(j), skip, length, at, at, fixed_decimals_text(cue.volume, 3),
                             std::to_string(running++)});
    }
  }
  return graph;
}

// The end card's picture: the last frame of the cuts held for the whole
// frames nearest the card's time, each held frame one output frame after the
// frame before it, so that the card begins at the frame where the cuts end.
// (tpad alone times the held frames from where FFmpeg believes the joined
// picture ends, which after the last cut's trim is up to a source frame
// later than its last output frame: 200 ms at 5 source frames a second.) The
// cuts' frames keep their times. Empty without a card.
std::string end_card_picture(const RenderRequest& request) {
  const std::uint64_t card_ms = end_card_time_ms(request);
  if (card_ms == 0) return "";
  const std::uint32_t rate = std::max<std::uint32_t>(output_frame_rate(request), 1);
  // Half a frame before the cuts' end: every frame of the cuts starts before
  // it, every held frame after it.
  const std::uint64_t held_from_ms = saturating_difference(total_cut_ms(request), 500 / rate);
  return fill_message(",tpad=stop_mode=clone:stop={},setpts='if(lt(T,{}),PTS,PREV_OUTPTS+1/({}*TB))'",
                      {std::to_string(cut_frame_count(card_ms, rate)), seconds_text(held_from_ms),
                       std::to_string(rate)});
}

// One black frame of the output's size and format at 0, as "[{label}]".
std::string black_frame(const RenderRequest& request, std::string_view label) {
  return fill_message("color=c=black:s={}x{}:r={},format=yuv420p,setsar=1,trim=end_frame=1[{}];",
                      {std::to_string(request.width), std::to_string(request.height),
                       std::to_string(output_frame_rate(request)), std::string(label)});
}

}  // namespace

std::uint64_t cut_sample_count(std::uint64_t frames, std::uint32_t frame_rate) {
  if (frame_rate == 0) return 0;  // a rate the render refuses
  return frames / frame_rate * kSampleRate + frames % frame_rate * kSampleRate / frame_rate;
}

std::vector<std::string> cut_input_arguments(const EditSegment& cut, const std::string& input,
                                             const SourceSeeking& seeking) {
  std::vector<std::string> arguments;
  const auto seek_ms = cut_seek_ms(seeking, cut.start_ms);
  // FFmpeg's accurate seek would drop the frames before the cut's start,
  // the one shown at it among them when it starts earlier (a variable frame
  // rate, a source frame longer than an output frame): the picture chain
  // picks that frame from the frames kept.
  if (seek_ms) arguments.insert(arguments.end(), {"-noaccurate_seek", "-ss", seconds_text(*seek_ms)});
  // With "-ss" alone FFmpeg counts the times from where it seeks to; read
  // from earlier, they are moved back by the rest of the way.
  const std::uint64_t ahead_ms = cut.start_ms - seek_ms.value_or(0);
  if (ahead_ms != 0) arguments.insert(arguments.end(), {"-itsoffset", "-" + seconds_text(ahead_ms)});
  arguments.insert(arguments.end(), {"-i", input});
  return arguments;
}

std::string segment_video_chain(std::size_t input, std::uint32_t width, std::uint32_t height,
                                std::uint32_t frame_rate, std::uint64_t frames) {
  const std::string s = std::to_string(input);
  const std::string w = std::to_string(width);
  const std::string h = std::to_string(height);
  const std::string count = std::to_string(frames);
  // The fps filter samples the picture on the cut's clock from its start
  // (start_time=0): the frame shown at each output frame's time, the first
  // one held from 0 when it comes later, frames before the cut's start
  // dropped before they are scaled. FFmpeg's fps filter alone would round
  // each cut up to whole frames; a picture that ends before its cut does (a
  // source whose picture track is shorter than its sound) holds its last
  // frame for the frames left.
  return fill_message(
      "[{}:v:0]fps={}:start_time=0,scale={}:{}:force_original_aspect_ratio=decrease,pad={}:{}:(ow-iw)/2:(oh-ih)/2:"
      "color=black,setsar=1,tpad=stop_mode=clone:stop={},trim=end_frame={},format=yuv420p[v{}];",
      {s, std::to_string(frame_rate), w, h, w, h, count, count, s});
}

std::string segment_audio_chain(std::size_t input, bool has_audio, std::uint64_t cut_ms, std::uint64_t samples) {
  const std::string index = std::to_string(input);
  const std::string length = std::to_string(samples);
  if (!has_audio) {
    return fill_message("anullsrc=r=48000:cl=stereo,atrim=end_sample={},asetpts=PTS-STARTPTS[a{}];", {length, index});
  }
  // The sound that is heard ends where the cut's sound or its whole frames
  // end, whichever is first; the fades close it.
  const std::uint64_t heard_samples = std::min(cut_ms * (kSampleRate / 1000), samples);
  const std::uint64_t heard_ms = heard_samples / (kSampleRate / 1000);
  std::string fades;
  if (heard_ms >= kShortestFadedSegmentMs) {
    fades = fill_message(",afade=t=in:st=0:d=0.008,afade=t=out:st={}:d=0.008", {seconds_text(heard_ms - kFadeMs)});
  }
  // The sound keeps the file's clock: its input counts from the cut's start
  // and may hold sound from before it, which aresample drops (first_pts=0);
  // where the track has no sound at the cut's start (it starts after the
  // picture) aresample puts silence in its place, and where it has none at
  // the cut's end apad adds it, so that every cut, the last one too, lasts
  // its frames. atrim ends the sound where it is no longer heard, and with
  // it FFmpeg's reading of the cut's input. Its times then count its
  // samples, as apad gives none to a cut without any sound.
  return fill_message(
      "[{}:a:0]aresample=48000:first_pts=0,{}{},atrim=end_sample={},apad=whole_len={},asetpts=N/SR/TB[a{}];",
      {index, kStereo48k, fades, std::to_string(heard_samples), length, index});
}

std::string voice_chain(bool normalize, bool clean, std::optional<double> gain_db) {
  std::string chain;
  if (clean) chain = "highpass=f=80,afftdn=nr=12:nf=-50:tn=1";
  if (normalize && gain_db) {
    if (!chain.empty()) chain += ",";
    chain += fill_message("volume={}dB", {fixed_decimals_text(*gain_db, 2)});
  }
  return chain.empty() ? "anull" : chain;
}

bool source_has_audio(const EditPlan& plan, const std::string& source_id) {
  return std::any_of(plan.sources.begin(), plan.sources.end(),
                     [&](const SourceVideo& source) { return source.id == source_id && source.has_audio; });
}

std::vector<std::string> cut_source_arguments(const EditSegment& segment, const FfmpegSourceInputs& sources,
                                              const SourceSeekings& seekings, const DecoderMap& decoders) {
  std::vector<std::string> arguments;
  if (const auto decoder = decoders.find(segment.source_id); decoder != decoders.end()) {
    arguments.insert(arguments.end(), {"-hwaccel", std::string(hwaccel_name(decoder->second))});
  }
  const auto input = cut_input_arguments(segment, source_input(sources, segment.source_id),
                                         source_seeking(seekings, segment.source_id));
  arguments.insert(arguments.end(), input.begin(), input.end());
  return arguments;
}

CutChains cut_chains(const RenderRequest& request, const EditSegment& segment, const PlacedCut& placed,
                     std::size_t input) {
  const std::uint32_t rate = output_frame_rate(request);
  return {segment_video_chain(input, request.width, request.height, rate, placed.frames),
          segment_audio_chain(input, source_has_audio(request.plan, segment.source_id),
                              saturating_difference(segment.end_ms, segment.start_ms),
                              cut_sample_count(placed.frames, rate))};
}

std::string joined_cuts_graph(const RenderRequest& request, const RenderInputs& inputs,
                              std::size_t first_sound_input) {
  const auto& segments = request.plan.segments;
  std::string joined;
  for (std::size_t index = 0; index < segments.size(); ++index) {
    joined += fill_message("[v{}][a{}]", {std::to_string(index), std::to_string(index)});
  }
  std::string graph = fill_message("{}concat=n={}:v=1:a=1[vjoined][acat];", {joined, std::to_string(segments.size())});
  // A cut whose source's picture has ended before it gives no frame and
  // leaves a gap of its length: the picture holds the frame before it, or
  // is black where no frame comes before (a black frame at 0, which a cut's
  // first frame there replaces), to the end of the cuts' frames.
  const std::uint32_t rate = std::max<std::uint32_t>(output_frame_rate(request), 1);
  std::uint64_t frames = 0;
  for (const PlacedCut& placed : place_cuts(request)) frames += placed.frames;
  const std::string rate_text = std::to_string(rate);
  const std::string frames_text = std::to_string(frames);
  graph += black_frame(request, "vblack");
  graph += fill_message(
      "[vblack][vjoined]concat=n=2:v=1:a=0,fps={}:start_time=0,tpad=stop_mode=clone:stop={},trim=end_frame={}[vcat];",
      {rate_text, frames_text, frames_text});

  const std::uint64_t pad_ms = end_card_time_ms(request);
  const std::string audio_pad = pad_ms == 0 ? "" : ",apad=pad_dur=" + seconds_text(pad_ms);
  graph += fill_message("[vcat]{}{}[vcam];", {inputs.camera_filter.value_or("null"), end_card_picture(request)});
  if (inputs.caption_file) {
    graph += fill_message("[vcam]ass=filename={}[vout];", {filter_graph_path(*inputs.caption_file)});
  } else {
    graph += "[vcam]null[vout];";
  }

  const RenderOptions& options = request.options;
  const std::string duck = inputs.duck_filter ? "," + *inputs.duck_filter : "";
  graph += fill_message("[acat]{}{}[avoice];",
                        {voice_chain(options.normalize_audio, options.clean_voice, inputs.gain_db), duck});
  if (inputs.cues.empty()) {
    graph += "[avoice]anull[amixed];";
  } else {
    graph += sound_effect_chains(inputs.cues, first_sound_input);
    std::string effects;
    for (std::size_t c = 0; c < inputs.cues.size(); ++c) effects += fill_message("[sfx{}]", {std::to_string(c)});
    graph += fill_message("[avoice]{}amix=inputs={}:duration=first:dropout_transition=0:normalize=0[amixed];",
                          {effects, std::to_string(inputs.cues.size() + 1)});
  }
  if (options.normalize_audio) {
    graph += fill_message("[amixed]{}{}[aout]", {kOutputLimiter, audio_pad});
  } else {
    graph += fill_message("[amixed]anull{}[aout]", {audio_pad});
  }
  return graph;
}

std::vector<std::string> render_output_arguments(const RenderInputs& inputs, const std::string& graph_file) {
  std::vector<std::string> arguments;
  for (const std::string& sound : inputs.sound_inputs) arguments.insert(arguments.end(), {"-i", sound});
  arguments.insert(arguments.end(),
                   {"-filter_complex_script", graph_file, "-map", "[vout]", "-map", "[aout]", "-c:v", "libx264",
                    "-preset", "medium", "-crf", "20", "-c:a", "aac", "-ar", "48000", "-b:a", "192k", "-movflags",
                    "+faststart", "-progress", "pipe:1", "-nostats", inputs.part_path.string()});
  return arguments;
}

std::string render_filter_graph(const RenderRequest& request, const RenderInputs& inputs) {
  const auto cuts = place_cuts(request);
  std::string graph;
  for (std::size_t index = 0; index < cuts.size(); ++index) {
    const CutChains chains = cut_chains(request, request.plan.segments[index], cuts[index], index);
    graph += chains.picture + chains.sound;
  }
  return graph + joined_cuts_graph(request, inputs, cuts.size());
}

ToolRun build_render_command(const RenderRequest& request, const RenderInputs& inputs, const DecoderMap& decoders,
                             const std::string& graph_file) {
  std::vector<std::string> arguments = {"-hide_banner", "-nostdin", "-loglevel", "error"};
  for (const EditSegment& segment : request.plan.segments) {
    const auto cut = cut_source_arguments(segment, inputs.source_inputs, inputs.source_seekings, decoders);
    arguments.insert(arguments.end(), cut.begin(), cut.end());
  }
  const auto output = render_output_arguments(inputs, graph_file);
  arguments.insert(arguments.end(), output.begin(), output.end());
  return {"ffmpeg", std::move(arguments), StdioMode::pipe, StdioMode::pipe};
}

}  // namespace clipmora
