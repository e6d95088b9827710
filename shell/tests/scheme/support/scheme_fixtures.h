#pragma once

// Files and answers of the scheme tests.

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "desktop/scheme_response.h"

namespace clipmora {

inline bool operator==(const SchemeResponse& left, const SchemeResponse& right) {
  return left.status == right.status && left.headers == right.headers && left.body == right.body;
}

inline void PrintTo(const SchemeResponse& response, std::ostream* out) {
  *out << response.status;
  for (const auto& [name, value] : response.headers) *out << " [" << name << ": " << value << "]";
  *out << " " << response.body;
}

namespace testing {

// Writes `text` to `path`, making its folders.
void write_text(const std::filesystem::path& path, std::string_view text);

// Every byte but the letters, digits and "-_.!~*'()" as %XX, the way a page
// encodes a path into one URI component.
std::string percent_encoded(std::string_view text);

// A 200 answer of a file, or an error answer, as the schemes give them.
SchemeResponse file_answer(std::string_view content_type, std::string_view body);
SchemeResponse error_answer(int status, std::string_view message);

}  // namespace testing
}  // namespace clipmora
