/*
 * Reads a file dialog command's options from JSON, shows GTK's native file chooser to open files
 * or a folder or to save, and answers the command with what was chosen. show_file_dialog builds
 * the chooser from the options and connects its response to a heap-held PendingDialog.
 * on_dialog_response later passes the chooser's filenames through chosen_paths_answer and then
 * frees both. The answer is null when nothing was chosen, one string unless multiple was set, or
 * else an array.
 */
#include "gtk/file_dialogs.h"

#include <cctype>

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "json/json_record.h"

namespace clipmora {

const JsonRecordFormat<FileDialogFilter>& json_record_format(std::type_identity<FileDialogFilter>) {
  // Both members must be present for a filter to be read.
  static const JsonRecordFormat<FileDialogFilter> format("FileDialogFilter", JsonStrictness::lenient, {
      required_member("name", &FileDialogFilter::name),
      required_member("extensions", &FileDialogFilter::extensions),
  });
  return format;
}

const JsonRecordFormat<FileDialogOptions>& json_record_format(std::type_identity<FileDialogOptions>) {
  // Absent members leave title and default path unset and the others at their defaults.
  static const JsonRecordFormat<FileDialogOptions> format("FileDialogOptions", JsonStrictness::lenient, {
      optional_member("title", &FileDialogOptions::title),
      optional_member("defaultPath", &FileDialogOptions::default_path),
      defaulted_member("multiple", &FileDialogOptions::multiple),
      defaulted_member("directory", &FileDialogOptions::directory),
      defaulted_member("filters", &FileDialogOptions::filters),
  });
  return format;
}

Result<FileDialogOptions> read_file_dialog_options(const Invocation& invocation) {
  // No arguments at all means every default: open one file, no title, no filters, no default path.
  if (invocation.args.is_null()) return FileDialogOptions{};
  auto options = read_json_value<FileDialogOptions>(invocation.args);
  if (!options) {
    return fail(fill_message("Tham số của lệnh {} không hợp lệ: {}", {invocation.command, options.error()}));
  }
  return options;
}

// Each letter becomes a bracket of its two cases so that matching ignores case, as "Png" gives
// "*.[pP][nN][gG]". Other characters, like the 4 of "mp4", are copied as they are.
std::string extension_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalpha(byte) != 0) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(byte));
      pattern += static_cast<char>(std::toupper(byte));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      // A glob character stands for itself only inside brackets.
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

Result<JsonValue> chosen_paths_answer(const std::vector<std::string>& paths, bool multiple) {
  // A single path that is not UTF-8 fails the whole answer, and its lossy text goes into the
  // message.
  for (const auto& path : paths) {
    if (!is_valid_utf8(path)) {
      return fail(fill_message("Đường dẫn đã chọn không phải văn bản UTF-8: {}", {decode_utf8_lossy(path)}));
    }
  }
  // An empty list, from a cancelled dialog, answers null whatever `multiple` says.
  if (paths.empty()) return JsonValue(nullptr);
  if (!multiple) return JsonValue(paths.front());
  return JsonValue(paths);
}

namespace {

struct PendingDialog {
  InvocationAnswer answer;
  bool multiple = false;
};

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = names; item != nullptr; item = item->next) {
    paths.emplace_back(static_cast<const char*>(item->data));
  }
  g_slist_free_full(names, g_free);
  return paths;
}

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  std::vector<std::string> paths;
  // Any response but accept, such as cancel or closing the dialog, leaves the list empty.
  if (response == GTK_RESPONSE_ACCEPT) paths = chosen_paths(GTK_FILE_CHOOSER(dialog));
  pending->answer(chosen_paths_answer(paths, pending->multiple));
  // Both frees are here, so the connection in show_file_dialog owns the PendingDialog and the
  // dialog's reference until the response comes.
  delete pending;
  g_object_unref(dialog);
}

void apply_default_path(GtkFileChooser* chooser, FileDialogKind kind, const std::string& path) {
  // An existing folder is just opened; when opening, any other path is preselected as a file.
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  if (kind == FileDialogKind::open) {
    gtk_file_chooser_set_filename(chooser, path.c_str());
    return;
  }
  // When saving, the folder opens only if it exists, but the last part of the path is always
  // filled in as the name.
  gchar* folder = g_path_get_dirname(path.c_str());
  gchar* name = g_path_get_basename(path.c_str());
  if (g_file_test(folder, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, folder);
  gtk_file_chooser_set_current_name(chooser, name);
  g_free(folder);
  g_free(name);
}

}  // namespace

void show_file_dialog(FileDialogKind kind, FileDialogOptions options, GtkWindow* parent, InvocationAnswer answer) {
  // Folders and multiple selection apply only to opening; a save dialog ignores both flags.
  const bool folders = kind == FileDialogKind::open && options.directory;
  const bool multiple = kind == FileDialogKind::open && options.multiple;
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = folders ? "Chọn thư mục" : "Mở tệp";
  if (folders) action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  if (kind == FileDialogKind::save) {
    action = GTK_FILE_CHOOSER_ACTION_SAVE;
    title = "Lưu tệp";
  }
  // A title in the options replaces the default one for every kind.
  if (options.title) title = *options.title;

  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, multiple ? TRUE : FALSE);
  if (kind == FileDialogKind::save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  for (const auto& filter : options.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, extension_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
  if (options.default_path) apply_default_path(chooser, kind, *options.default_path);

  // The answer moves here and is called only from the response handler.
  auto* pending = new PendingDialog{std::move(answer), multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace clipmora
