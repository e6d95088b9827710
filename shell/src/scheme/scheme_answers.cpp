/*
 * Builds the shell's scheme answers: a content type looked up by a name's last extension in a
 * fixed table, 200 file answers marked no-cache, and plain-text error answers.
 */
#include "scheme/scheme_answers.h"

#include <array>
#include <utility>

namespace clipmora {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kContentTypes{{
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"html", "text/html; charset=utf-8"},
    {"json", "application/json; charset=utf-8"},
    {"ico", "image/x-icon"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
}};

constexpr std::string_view kOtherContent = "application/octet-stream";

}  // namespace

std::string_view content_type_for(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  // A name whose only dot is first, such as ".png", has no extension; "a.tar.gz" looks up "gz"
  // alone and gets octet-stream.
  if (dot == std::string_view::npos || dot == 0) return kOtherContent;
  const std::string_view extension = file_name.substr(dot + 1);
  for (const auto& [known, type] : kContentTypes) {
    // Matching is exact, so "PNG" or "Js" fall through to octet-stream.
    if (known == extension) return type;
  }
  return kOtherContent;
}

SchemeResponse file_response(SchemeBody body, std::string_view content_type) {
  return SchemeResponse{
      200, {{"Content-Type", std::string(content_type)}, {"Cache-Control", "no-cache"}}, std::move(body)};
}

SchemeResponse runtime_error_response(int status, std::string_view message) {
  return SchemeResponse{status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::string(message)};
}

}  // namespace clipmora
