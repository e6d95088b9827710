#include "scheme/asset_scheme.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "scheme/request_paths.h"
#include "scheme/scheme_answers.h"

namespace clipmora {

namespace fs = std::filesystem;

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes `text` encodes; none at a "%" not followed by two hex digits.
std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

SchemeResponse invalid_asset_path() { return runtime_error_response(400, "Đường dẫn tệp không hợp lệ."); }

SchemeResponse asset_not_found() { return runtime_error_response(404, "Không tìm thấy tệp."); }

}  // namespace

SchemeResponse serve_asset_request(const AssetScope& scope, std::string_view uri) {
  std::string_view encoded = uri_path(uri);
  if (!encoded.starts_with('/')) return invalid_asset_path();
  encoded.remove_prefix(1);
  const auto decoded = percent_decoded(encoded);
  if (!decoded || decoded->find('\0') != std::string::npos) return invalid_asset_path();
  const fs::path requested(*decoded);
  if (!requested.is_absolute()) return invalid_asset_path();

  std::error_code error;
  const fs::path canonical = fs::canonical(requested, error);
  if (error) return asset_not_found();
  if (!scope.allows(canonical)) return runtime_error_response(403, "Không được phép đọc tệp này.");
  // The file is opened at the path just checked, following no link: a
  // folder on the way swapped for a link meanwhile fails here instead of
  // leading out of the scope. Its bytes are not read here: the answer
  // hands over this descriptor, which the desktop reads off the main thread.
  auto file = open_regular_file_without_following_links(canonical);
  if (!file) return asset_not_found();
  const auto length = open_file_size(file->get());
  if (!length) return asset_not_found();
  return file_response(FileBody{std::move(file).value(), *length}, content_type_for(requested.filename().native()));
}

}  // namespace clipmora
