#pragma once

// The engine's built-in sound effects, named by id in edit plans.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/json_record.h"

namespace clipmora {

// One layer of a sound effect, ready for the interface to play.
struct SoundPreview {
  std::string data_url;        // the layer's sound file as a data URL
  std::int64_t offset_ms = 0;  // before the effect's moment when negative
  double volume = 1.0;
  std::optional<std::uint64_t> max_ms;  // the layer never plays past this point of its file
};
const JsonRecordFormat<SoundPreview>& json_record_format(std::type_identity<SoundPreview>);

struct SoundEffect {
  std::string_view id;
  std::string_view description;  // what it sounds like and where it fits
  // "chuyen-y": fits a section transition; "chu-to": fits a big-text hook.
  std::vector<std::string_view> use_for;
  std::uint64_t duration_ms = 0;  // nominal length
};

// The twelve effects, always in this order.
const std::vector<SoundEffect>& sound_effect_catalogue();

// One effect as the interface and the planning requests see it.
struct SoundLibraryEntry {
  std::string id;
  std::string description;
  std::vector<std::string> use_for;
  std::uint64_t duration_ms = 0;
};
const JsonRecordFormat<SoundLibraryEntry>& json_record_format(std::type_identity<SoundLibraryEntry>);

// The catalogue in its order.
std::vector<SoundLibraryEntry> sound_library();

}  // namespace clipmora
