#include "render/render_command.h"

#include <cmath>

#include "core/message_format.h"
#include "render/render_numbers.h"

namespace clipmora {
namespace {

constexpr std::uint64_t kFadeMs = 8;
constexpr std::uint64_t kShortestFadedSegmentMs = 32;
constexpr std::uint32_t kDefaultFrameRate = 30;

}  // namespace

std::string segment_audio_chain(std::size_t input, bool has_audio, std::uint64_t duration_ms) {
  const std::string index = std::to_string(input);
  if (!has_audio) {
    return fill_message("anullsrc=r=48000:cl=stereo,atrim=duration={},asetpts=PTS-STARTPTS[a{}];",
                        {seconds_text(duration_ms), index});
  }
  std::string fades;
  if (duration_ms >= kShortestFadedSegmentMs) {
    fades = fill_message(",afade=t=in:st=0:d=0.008,afade=t=out:st={}:d=0.008", {seconds_text(duration_ms - kFadeMs)});
  }
  return fill_message(
      "[{}:a:0]aresample=48000,aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo{},"
      "asetpts=PTS-STARTPTS[a{}];",
      {index, fades, index});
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

std::uint32_t output_frame_rate(const RenderRequest& request) {
  if (request.fps) return *request.fps;
  if (!request.analysis || request.plan.segments.empty()) return kDefaultFrameRate;
  const std::string& first_source = request.plan.segments.front().source_id;
  for (const AnalyzedSource& analysed : request.analysis->sources) {
    if (analysed.source.id != first_source) continue;
    const double rounded = std::round(analysed.source.frame_rate);  // halves away from zero
    if (!(rounded >= 1) || rounded >= kDefaultFrameRate) return kDefaultFrameRate;
    return static_cast<std::uint32_t>(rounded);
  }
  return kDefaultFrameRate;
}

}  // namespace clipmora
