#pragma once

// Small files that hold a secret of the user the program runs as, such as the
// master key of the key protection: created once with mode 0600 in a folder
// of mode 0700, and refused when they could be read by anyone else.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace clipmora {

// The folder of the user's own configuration: $XDG_CONFIG_HOME when it is an
// absolute path, else $HOME/.config; none when neither is known.
std::optional<std::filesystem::path> user_configuration_folder();

// The content of the file, or none when no file has that name. Fails with
// the operating system's error text, or with "Tệp {} phải là tệp riêng của
// người dùng này, người khác không được đọc." when the file is not a regular
// file owned by this user or others may read or write it.
Result<std::optional<std::string>> read_private_file(const std::filesystem::path& path);

// Creates the file with `bytes` unless it exists (its folder and the missing
// parents too); either way the content then in force, read as above. Two
// processes creating it at once end with the same content.
Result<std::string> create_private_file_once(const std::filesystem::path& path, std::string_view bytes);

}  // namespace clipmora
