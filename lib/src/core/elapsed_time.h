#pragma once

// Whole milliseconds on the steady clock since a moment of this process.

#include <chrono>
#include <cstdint>

namespace clipmora {

inline std::uint64_t elapsed_ms_since(std::chrono::steady_clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace clipmora
