#pragma once

// What a finished render gives back.

#include <cstdint>
#include <string>

namespace clipmora {

struct RenderResult {
  std::string output_path;
  std::uint64_t duration_ms = 0;
  std::uint64_t size_bytes = 0;
  std::string decoder;  // the decoder the render used in the end
};

}  // namespace clipmora
