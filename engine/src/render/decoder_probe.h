#pragma once

// Which sources a render decodes on the graphics card. Before the render,
// every source is probed with the hardware decoders the `decoder` option
// allows (a few frames decoded to nothing) and keeps the first that works;
// the others are decoded on the processor. The outcome is shown to the user
// as the decoder label.

#include <chrono>
#include <cstdint>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "vocabulary/event_sink.h"
#include "formats/render_request.h"
#include "render/ffmpeg_inputs.h"
#include "tools/tool_runner.h"

namespace clipmora {

enum class HardwareDecoder { d3d11va, d3d12va, cuda };

// The decoder's name for FFmpeg's "-hwaccel".
std::string_view hwaccel_name(HardwareDecoder decoder);
// The decoder as the user reads it ("card đồ họa (DirectX 11)").
std::string_view decoder_label_text(HardwareDecoder decoder);

// The hardware decoders tried for the option, in order: "auto" tries DirectX
// 11 then 12 (never CUDA by itself), "cpu" none.
std::vector<HardwareDecoder> decoder_candidates(RenderDecoder option);

// Source id -> the decoder that passed its probe; a source without an entry
// is decoded on the processor.
using DecoderMap = std::map<std::string, HardwareDecoder>;

// A distinct source of the plan, in order of first use by a segment, probed
// at the start of that first segment.
struct ProbeSource {
  std::string source_id;
  std::uint64_t probe_ms = 0;
};
std::vector<ProbeSource> probe_sources(const EditPlan& plan);

// "CPU" for an empty map; the one label when every probed source got the
// same decoder; else the distinct labels (sorted) "cho {}/{} video, còn lại
// CPU".
std::string decoder_label(const DecoderMap& decoders, std::size_t probe_source_count);

// The label of a render repeated on the processor after its hardware run
// failed: the failure cut to 160 characters.
std::string cpu_fallback_label(std::string_view failure);

// The probe's FFmpeg arguments.
std::vector<std::string> probe_arguments(HardwareDecoder candidate, std::uint64_t probe_ms, std::string_view input);

struct DecoderChoice {
  DecoderMap decoders;
  std::string label;
};

// How long one probe may run before it is killed and its candidate fails.
inline constexpr std::chrono::seconds kDecoderProbeTimeLimit{20};

// Probes the plan's sources one at a time (sending "Đang thử đọc video bằng
// card đồ họa..." first, unless the option is "cpu"). Never fails: a probe
// that cannot start, runs out of time, exits non-zero or reports a hardware
// failure only removes its candidate. The cancel flag is not looked at; a
// stop of the request kills the running probe.
DecoderChoice probe_hardware_decoders(const ToolRunner& tools, const RenderRequest& request,
                                      const FfmpegSourceInputs& inputs, const EventSink& sink, std::stop_token stop,
                                      std::chrono::milliseconds time_limit = kDecoderProbeTimeLimit);

}  // namespace clipmora
