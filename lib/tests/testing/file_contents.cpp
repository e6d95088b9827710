/*
 * Reads back, as raw bytes, what a test left on disk: one file, every file in a tree joined into
 * one text, or the sorted entry names of a single folder.
 */
#include "testing/file_contents.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace clipmora::testing {

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Binary mode keeps line endings as written. A file that cannot be opened gives an empty string,
  // because its stream iterator starts at its end.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string every_file_text(const std::filesystem::path& folder) {
  std::string text;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) text += file_text(entry.path());
  }
  return text;
}

std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error-code form, a missing or unreadable folder gives an empty list instead of
  // throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace clipmora::testing
