#pragma once

// What a finished render gives back.

#include <cstdint>
#include <string>
#include <type_traits>

#include "json/json_record.h"

namespace clipmora {

struct RenderResult {
  std::string output_path;
  std::uint64_t duration_ms = 0;
  std::uint64_t size_bytes = 0;
  std::string decoder;  // the decoder the render used in the end
};
const JsonRecordFormat<RenderResult>& json_record_format(std::type_identity<RenderResult>);

}  // namespace clipmora
