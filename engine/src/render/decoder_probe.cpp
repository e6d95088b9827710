/*
 * Finds which hardware decoder each source of a render can use, and turns the result into the
 * label shown to the user. probe_hardware_decoders takes the candidates allowed by the request's
 * decoder option and the distinct sources from probe_sources. For each source it runs probe_passes
 * with each candidate in order, and the first one that passes goes into the DecoderMap.
 * decoder_label then sums up that map against the number of sources found. cpu_fallback_label
 * shortens a failure cause for the label of a processor rerun.
 */
#include "render/decoder_probe.h"

#include <algorithm>
#include <array>
#include <set>

#include "core/message_format.h"
#include "vocabulary/progress_payloads.h"
#include "core/utf8_text.h"
#include "platform/child_output.h"
#include "render/render_numbers.h"

namespace clipmora {
namespace {

// What FFmpeg prints when a hardware decoder cannot work, though it may still
// exit with status 0.
constexpr std::array<std::string_view, 6> kFailureMarkers = {
    "Failed setup for format",    "hwaccel initialisation returned error", "Device creation failed",
    "No device available",        "Could not dynamically load",            "Error synchronizing",
};

// Counted in UTF-8 code points, not bytes.
constexpr std::size_t kFallbackCauseCharacters = 160;

// A candidate passes only if all of this holds: the probe starts, its output is read to the end,
// and it exits with success before the deadline and without a stop. Its standard error must also
// contain none of kFailureMarkers, which catches failures that FFmpeg reports with status 0.
bool probe_passes(const ToolRunner& tools, HardwareDecoder candidate, const ProbeSource& source,
                  const std::string& input, std::stop_token stop, std::chrono::milliseconds time_limit) {
  auto child = tools.start({"ffmpeg", probe_arguments(candidate, source.probe_ms, input), StdioMode::pipe,
                            StdioMode::pipe});
  if (!child) return false;
  // One deadline covers both the reading and the wait for exit, so a whole probe takes at most
  // time_limit.
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  // The line callback ignores what it gets; only the collected error text is checked.
  auto output = read_child_output(*child, [](std::string_view) {}, deadline, stop);
  if (!output || output->end != ChildOutputEnd::finished) return false;
  auto ended = wait_for_child_end(*child, deadline, stop);
  if (!ended || ended->end != ChildOutputEnd::finished || !ended->exit.succeeded()) return false;
  // Lossy decoding lets the marker search run even when FFmpeg's messages hold invalid UTF-8.
  const std::string error_text = decode_utf8_lossy(output->error_text);
  return std::none_of(kFailureMarkers.begin(), kFailureMarkers.end(),
                      [&error_text](std::string_view marker) { return error_text.find(marker) != std::string::npos; });
}

}  // namespace

std::string_view hwaccel_name(HardwareDecoder decoder) {
  switch (decoder) {
    case HardwareDecoder::d3d11va: return "d3d11va";
    case HardwareDecoder::d3d12va: return "d3d12va";
    case HardwareDecoder::cuda: return "cuda";
  }
  // Reached only for a value outside the enumerators, which gets an empty name.
  return "";
}

std::string_view decoder_label_text(HardwareDecoder decoder) {
  switch (decoder) {
    case HardwareDecoder::d3d11va: return "card đồ họa (DirectX 11)";
    case HardwareDecoder::d3d12va: return "card đồ họa (DirectX 12)";
    case HardwareDecoder::cuda: return "card NVIDIA (CUDA)";
  }
  return "";
}

std::vector<HardwareDecoder> decoder_candidates(RenderDecoder option) {
  switch (option) {
    // With no candidates for cpu, no probe runs and every source stays on the processor.
    case RenderDecoder::automatic: return {HardwareDecoder::d3d11va, HardwareDecoder::d3d12va};
    case RenderDecoder::d3d11va: return {HardwareDecoder::d3d11va};
    case RenderDecoder::d3d12va: return {HardwareDecoder::d3d12va};
    case RenderDecoder::cuda: return {HardwareDecoder::cuda};
    case RenderDecoder::cpu: return {};
  }
  return {};
}

std::vector<ProbeSource> probe_sources(const EditPlan& plan) {
  std::vector<ProbeSource> sources;
  // Each source counts once, at the start_ms of its first segment. A segment whose source_id is
  // not in plan.sources is skipped. For example, segments A@5000, B@0, A@9000 give A@5000, then
  // B@0.
  for (const EditSegment& segment : plan.segments) {
    const bool known = std::any_of(plan.sources.begin(), plan.sources.end(),
                                   [&segment](const SourceVideo& source) { return source.id == segment.source_id; });
    const bool seen = std::any_of(sources.begin(), sources.end(),
                                  [&segment](const ProbeSource& source) { return source.source_id == segment.source_id; });
    if (known && !seen) sources.push_back({segment.source_id, segment.start_ms});
  }
  return sources;
}

std::string decoder_label(const DecoderMap& decoders, std::size_t probe_source_count) {
  if (decoders.empty()) return "CPU";
  std::set<std::string_view> texts;
  for (const auto& [source_id, decoder] : decoders) texts.insert(decoder_label_text(decoder));
  // Example: 2 of 3 sources on DirectX 11 gives "card đồ họa (DirectX 11) cho 2/3 video, còn lại
  // CPU". The set both sorts and deduplicates the labels.
  if (texts.size() == 1 && decoders.size() == probe_source_count) return std::string(*texts.begin());
  std::string joined;
  for (std::string_view text : texts) {
    if (!joined.empty()) joined += ", ";
    joined += text;
  }
  return fill_message("{} cho {}/{} video, còn lại CPU",
                      {joined, std::to_string(decoders.size()), std::to_string(probe_source_count)});
}

std::string cpu_fallback_label(std::string_view failure) {
  std::size_t end = 0;
  // Moves end forward one code point per step, so the cut never splits a multi-byte character. A
  // failure shorter than 160 code points is kept whole.
  for (std::size_t characters = 0; end < failure.size() && characters < kFallbackCauseCharacters; ++characters) {
    char32_t ignored = 0;
    next_utf8_code_point(failure, end, ignored);
  }
  return fill_message("CPU (card đồ họa lỗi khi xuất: {})", {failure.substr(0, end)});
}

std::vector<std::string> probe_arguments(HardwareDecoder candidate, std::uint64_t probe_ms, std::string_view input) {
  // Seeks to probe_ms, then decodes 12 frames of the first video stream into the null muxer, so
  // only decoding is tested.
  return {"-hide_banner", "-nostdin", "-v",      "error",    "-hwaccel", std::string(hwaccel_name(candidate)),
          "-ss",          seconds_text(probe_ms), "-i", std::string(input), "-map", "0:v:0",
          "-frames:v",    "12",       "-f",       "null",     "-"};
}

DecoderChoice probe_hardware_decoders(const ToolRunner& tools, const RenderRequest& request,
                                      const FfmpegSourceInputs& inputs, const EventSink& sink, std::stop_token stop,
                                      std::chrono::milliseconds time_limit) {
  const auto candidates = decoder_candidates(request.options.decoder);
  // For cpu no message is sent, and the loop below probes nothing because candidates is empty.
  if (request.options.decoder != RenderDecoder::cpu) {
    emit_render_progress(sink, {1, RenderPreparing{"Đang thử đọc video bằng card đồ họa..."}});
  }
  const auto sources = probe_sources(request.plan);
  DecoderChoice choice;
  for (const ProbeSource& source : sources) {
    const auto input = inputs.find(source.source_id);
    // A source with no FFmpeg input is not probed, but it still counts in the label's total
    // through sources.size().
    if (input == inputs.end()) continue;
    for (HardwareDecoder candidate : candidates) {
      // The break keeps the first candidate that passes, so candidate order sets the preference.
      if (probe_passes(tools, candidate, source, input->second, stop, time_limit)) {
        choice.decoders.emplace(source.source_id, candidate);
        break;
      }
    }
  }
  choice.label = decoder_label(choice.decoders, sources.size());
  return choice;
}

}  // namespace clipmora
