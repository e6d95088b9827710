#pragma once

// Speech made at test time: Vietnamese sentences spoken by espeak-ng and
// converted by FFmpeg to 16 kHz mono 16-bit PCM.

#include <filesystem>
#include <optional>
#include <string>

namespace clipmora::testing {

// Writes `<folder>/<name>.wav` speaking `text` and returns its path; none when
// espeak-ng or ffmpeg cannot be started. Throws std::runtime_error when one of
// them fails.
std::optional<std::filesystem::path> speak_vietnamese(const std::filesystem::path& folder, const std::string& name,
                                                      const std::string& text);

}  // namespace clipmora::testing
