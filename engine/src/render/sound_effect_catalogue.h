#pragma once

// The engine's built-in sound effects, named by id in edit plans. Each effect
// is one or more sound files (layers) of the sound folder (`--sfx-dir`),
// played together, each with its own offset, volume and length.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_record.h"

namespace clipmora {

// One layer of a sound effect, ready for the interface to play.
struct SoundPreview {
  std::string data_url;        // the layer's sound file as a data URL
  std::int64_t offset_ms = 0;  // before the effect's moment when negative
  double volume = 1.0;
  std::optional<std::uint64_t> max_ms;  // the layer never plays past this point of its file
};
const JsonRecordFormat<SoundPreview>& json_record_format(std::type_identity<SoundPreview>);

struct SoundLayer {
  std::optional<std::uint64_t> max_ms;  // the layer never plays past this point of its file
  std::string_view file;                // relative to the sound folder, "/"-separated
  std::int64_t offset_ms = 0;           // from the effect's moment; negative starts before it
  double volume = 1.0;                  // linear gain; above 1 amplifies
};

struct SoundEffect {
  std::string_view id;
  std::string_view description;  // what it sounds like and where it fits
  // "chuyen-y": fits a section transition; "chu-to": fits a big-text hook.
  std::vector<std::string_view> use_for;
  std::uint64_t duration_ms = 0;  // nominal length
  std::vector<SoundLayer> layers;
};

// The twelve effects, always in this order.
const std::vector<SoundEffect>& sound_effect_catalogue();

// The effect whose id is exactly `id` (case-sensitive, nothing trimmed), or none.
const SoundEffect* find_sound_effect(std::string_view id);

// The whole content of a layer's file in the sound folder.
Result<std::string> read_sound_file(const std::filesystem::path& sound_folder, std::string_view file);

// Every layer of the effect, in layer order, with its file as a data URL
// ("data:audio/mpeg;base64,..."); all or nothing.
Result<std::vector<SoundPreview>> load_sound_preview(const std::filesystem::path& sound_folder,
                                                           std::string_view id);

// The full path of a sound file, which must be an existing regular file.
Result<std::filesystem::path> check_sound_file_present(const std::filesystem::path& sound_folder,
                                                             std::string_view file);

// The full paths of the sound files a render needs, in the order given (none
// for no file, whether or not there is a folder). The folder is the sound
// folder when it exists as a folder, else none.
Result<std::vector<std::filesystem::path>> collect_render_sound_files(
    const std::vector<std::string>& files, const std::optional<std::filesystem::path>& sound_folder);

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
