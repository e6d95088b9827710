#pragma once

// What a render is asked to do: the plan to render, the output, and the
// switches of one render with the decoder it may use. Every record here
// refuses member names it does not declare.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "formats/analysis_records.h"
#include "formats/edit_plan.h"
#include "formats/end_card.h"
#include "json/json_record.h"

namespace clipmora {

// The video decoder of a render: chosen by the engine, one of the hardware
// decoders, or the processor.
enum class RenderDecoder { automatic, d3d11va, d3d12va, cuda, cpu };
const JsonEnumFormat<RenderDecoder>& json_enum_format(std::type_identity<RenderDecoder>);

// Every member may be left out and then takes the default below; a request
// without options carries exactly these defaults.
struct RenderOptions {
  bool burn_subtitles = false;
  bool burn_hooks = false;
  bool normalize_audio = true;
  bool clean_voice = true;
  bool hook_sounds = true;
  bool dynamic_camera = true;
  bool end_card = false;
  RenderDecoder decoder = RenderDecoder::automatic;

  bool operator==(const RenderOptions&) const = default;
};
const JsonRecordFormat<RenderOptions>& json_record_format(std::type_identity<RenderOptions>);

// One render, as `render_video_command` receives it. The reader leaves the
// limits (sizes, frame rate, job id) to the render; it gives no frame rate of
// its own.
struct RenderRequest {
  std::string job_id;
  EditPlan plan;
  std::optional<ProjectAnalysis> analysis;
  std::string output_path;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<std::uint32_t> fps;
  RenderOptions options;
  std::optional<EndCard> end_card;

  bool operator==(const RenderRequest&) const = default;
};
const JsonRecordFormat<RenderRequest>& json_record_format(std::type_identity<RenderRequest>);

}  // namespace clipmora
