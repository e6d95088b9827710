#pragma once

// What a render is asked to do: the switches of one render and the decoder it
// may use. Both records refuse member names they do not declare.

#include <type_traits>

#include "formats/json_record.h"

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

}  // namespace clipmora
