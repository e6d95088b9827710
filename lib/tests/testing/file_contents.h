#pragma once

// Reading back what a test made on disk.

#include <filesystem>
#include <string>
#include <vector>

namespace clipmora::testing {

// The whole content of a file ("" when it cannot be read).
std::string file_text(const std::filesystem::path& path);

// The content of every file under `folder`, at any depth, as one text.
std::string every_file_text(const std::filesystem::path& folder);

// The names of a folder's entries, sorted.
std::vector<std::string> folder_entries(const std::filesystem::path& folder);

}  // namespace clipmora::testing
