#pragma once

// Files and answers of the scheme tests.

#include <ostream>
#include <string>
#include <string_view>

#include "desktop/scheme_response.h"
#include "support/scheme_bodies.h"
#include "support/test_bundles.h"

namespace clipmora {

// Answers are alike when the web view receives the same from them: a file's
// bytes and the same bytes in memory are alike.
inline bool operator==(const SchemeResponse& left, const SchemeResponse& right) {
  return left.status == right.status && left.headers == right.headers &&
         testing::body_bytes(left) == testing::body_bytes(right);
}

inline void PrintTo(const SchemeResponse& response, std::ostream* out) {
  *out << response.status;
  for (const auto& [name, value] : response.headers) *out << " [" << name << ": " << value << "]";
  *out << " " << testing::body_bytes(response);
}

namespace testing {

// Every byte but the letters, digits and "-_.!~*'()" as %XX, the way a page
// encodes a path into one URI component.
std::string percent_encoded(std::string_view text);

// A 200 answer of a file, or an error answer, as the schemes give them.
SchemeResponse file_answer(std::string_view content_type, std::string_view body);
SchemeResponse error_answer(int status, std::string_view message);

}  // namespace testing
}  // namespace clipmora
