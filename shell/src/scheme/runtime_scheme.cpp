/*
 * Answers runtime scheme requests from the stored ui folder. Under the cell's read lock, the URI's
 * path loses its leading slashes. It is refused when it holds "..", a backslash, "%", NUL or a
 * drive letter, and is then joined below the folder. index.html stands in when no regular file is
 * there. serve_file_within canonicalizes the folder and the candidate and reads only what lies
 * inside.
 */
#include "scheme/runtime_scheme.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/files.h"
#include "scheme/request_paths.h"
#include "scheme/scheme_answers.h"

namespace clipmora {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIndexPage = "index.html";

SchemeResponse invalid_path() { return runtime_error_response(400, "Đường dẫn tài nguyên không hợp lệ."); }

SchemeResponse not_found() { return runtime_error_response(404, "Không tìm thấy tài nguyên bộ chạy."); }

bool starts_with_drive(std::string_view relative) {
  if (relative.size() < 2 || relative[1] != ':') return false;
  const char letter = relative[0];
  return (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
}

bool refused_relative_path(std::string_view relative) {
  // The three-character view keeps the NUL that a plain literal would end at, so NUL bytes are
  // refused too.
  return relative.find_first_of(std::string_view("\\%\0", 3)) != std::string_view::npos ||
         starts_with_drive(relative);
}

// The file at `candidate`, read only when its canonical path lies inside the
// `ui` folder.
SchemeResponse serve_file_within(const fs::path& ui, const fs::path& candidate) {
  std::error_code error;
  const fs::path root = fs::canonical(ui, error);
  if (error) return not_found();
  const auto inside = canonical_path_within(candidate, root);
  if (!inside) return not_found();
  auto bytes = read_file_bytes(*inside);
  if (!bytes) return not_found();
  // The type follows the name asked for, not the name a link resolves to.
  return file_response(std::move(bytes).value(), content_type_for(candidate.filename().native()));
}

}  // namespace

bool contains_dot_dot(std::string_view text) { return text.find("..") != std::string_view::npos; }

SchemeResponse serve_runtime_request(const UiDirCell& ui, std::string_view uri) {
  return ui.read([uri](const std::optional<fs::path>& folder) {
    if (!folder) return invalid_path();
    std::string_view relative = uri_path(uri);
    // Every leading "/" goes, so "//a/b.js" becomes "a/b.js"; joining an absolute path would
    // otherwise replace the folder.
    relative.remove_prefix(std::min(relative.find_first_not_of('/'), relative.size()));
    if (contains_dot_dot(relative)) return invalid_path();

    fs::path candidate = *folder / kIndexPage;
    if (!relative.empty()) {
      if (refused_relative_path(relative)) return invalid_path();
      candidate = *folder / relative;
    }
    std::error_code ignored;
    // The fallback also passes serve_file_within, so an index.html linking out of the folder still
    // answers 404.
    if (!fs::is_regular_file(candidate, ignored)) candidate = *folder / kIndexPage;
    return serve_file_within(*folder, candidate);
  });
}

}  // namespace clipmora
