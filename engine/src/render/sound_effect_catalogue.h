#pragma once

// The engine's built-in sound effects, named by id in edit plans.

#include <cstdint>
#include <string_view>
#include <vector>

namespace clipmora {

struct SoundEffect {
  std::string_view id;
  std::string_view description;  // what it sounds like and where it fits
  // "chuyen-y": fits a section transition; "chu-to": fits a big-text hook.
  std::vector<std::string_view> use_for;
  std::uint64_t duration_ms = 0;  // nominal length
};

// The twelve effects, always in this order.
const std::vector<SoundEffect>& sound_effect_catalogue();

}  // namespace clipmora
