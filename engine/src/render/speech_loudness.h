#pragma once

// Levelling the speech of a render to an integrated loudness of -14 LUFS
// (EBU R128): the joined sound of the plan's segments is measured with
// FFmpeg's "ebur128" filter, measured again with the gain that follows and
// the output limiter, and the gain is corrected by what remains.

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "formats/render_request.h"
#include "render/ffmpeg_inputs.h"
#include "render/source_seeking.h"
#include "tools/tool_runner.h"

namespace clipmora {

// How a measurement reads the cuts' sound: its FFmpeg input arguments, and
// the graph text that makes of them the cuts' sound joined, "[acat]".
struct JoinedSound {
  std::vector<std::string> input_arguments;
  std::string graph;
};

// Every cut's sound read from its source as the render reads it, an input
// of its own, through the render's chain of the cut (cut_chains), the cuts
// joined.
JoinedSound joined_sound_of_sources(const RenderRequest& request, const FfmpegSourceInputs& inputs,
                                    const SourceSeekings& seekings);

// The measurement's filter graph: the joined sound through the voice filters
// of the render (with the gain and the limiter when a gain is given),
// measured.
std::string loudness_filter_graph(const RenderRequest& request, const JoinedSound& sound,
                                  std::optional<double> gain_db);

// The measurement's FFmpeg arguments: the sound's inputs, the graph read from
// the FFmpeg input `graph_file`, the sound thrown away.
std::vector<std::string> loudness_arguments(const JoinedSound& sound, const std::string& graph_file);

// The integrated loudness in FFmpeg's error output: the first readable
// "I: {} LUFS" line of the last "Summary:" block (some FFmpeg builds print
// an empty block before the real one).
Result<double> read_integrated_loudness(std::string_view error_text);

// One measurement with FFmpeg, waited for to its end; its filter graph is
// written to "loudness-graph.txt" in `work_folder`. The cancel flag is not
// looked at; a stop of the request kills FFmpeg.
Result<double> measure_speech_loudness(const ToolRunner& tools, const RenderRequest& request,
                                             const JoinedSound& sound, std::optional<double> gain_db,
                                             const std::filesystem::path& work_folder, std::stop_token stop);

// Whether a segment of the plan comes from a source with sound.
bool plan_has_audio(const EditPlan& plan);

using LoudnessMeasurement = std::function<Result<double>(std::optional<double> gain_db)>;

// The voice gain in dB from two measurements: none when the first reads
// -69 LUFS or less (silence); else g1 = -14 - L1 and the corrected
// g1 + (-14 - L2), each held within ±30 dB. A failed measurement fails.
Result<std::optional<double>> decide_voice_gain(const LoudnessMeasurement& measure);

}  // namespace clipmora
