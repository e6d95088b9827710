#pragma once

// One layer of a sound effect, ready for the interface to play.

#include <cstdint>
#include <optional>
#include <string>

namespace clipmora {

struct SoundPreview {
  std::string data_url;        // the layer's sound file as a data URL
  std::int64_t offset_ms = 0;  // before the effect's moment when negative
  double volume = 1.0;
  std::optional<std::uint64_t> max_ms;  // the layer never plays past this point of its file
};

}  // namespace clipmora
