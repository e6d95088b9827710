#pragma once

// The native open and save dialogs that the page may ask for, and what the
// page is answered: the chosen path (a list of paths when several may be
// chosen), or null when the person cancels.

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "core/json_value.h"
#include "core/result.h"
#include "desktop/invocation.h"

namespace clipmora {

struct FileDialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "mp4"
};

// The arguments of both dialogs, all optional: {title, defaultPath,
// multiple, directory, filters: [{name, extensions}]}. The save dialog
// ignores `multiple` and `directory`.
struct FileDialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  bool multiple = false;
  bool directory = false;
  std::vector<FileDialogFilter> filters;
};

// The options of the invocation (none given: the defaults); fails with
// "Tham số của lệnh {} không hợp lệ: {}" and the reader's cause.
Result<FileDialogOptions> read_file_dialog_options(const Invocation& invocation);

// The glob that matches an extension in any letter case ("mp4" ->
// "*.[mM][pP]4").
std::string extension_pattern(std::string_view extension);

// The page's answer for the chosen paths: null for none, the path or, when
// several may be chosen, the list. A path that is not UTF-8 cannot travel to
// the page: "Đường dẫn đã chọn không phải văn bản UTF-8: {}".
Result<JsonValue> chosen_paths_answer(const std::vector<std::string>& paths, bool multiple);

enum class FileDialogKind { open, save };

// Shows the dialog over `parent` without blocking the event loop; the
// invocation is answered when the person closes it. Main thread only.
void show_file_dialog(FileDialogKind kind, FileDialogOptions options, GtkWindow* parent, InvocationAnswer answer);

}  // namespace clipmora
