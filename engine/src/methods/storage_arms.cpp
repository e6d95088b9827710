/*
 * Implements the arms of the project, storage and log methods. Each arm takes the dispatch context
 * and its parsed parameters, calls one storage or tool function, returns that call's failure
 * unchanged, and otherwise answers with the encoded record, a path string or null. Activity
 * entries go through `record`, and only after the storage step has succeeded, so a failed step
 * leaves no success entry behind. The folder-opening arms first work out a path from the storage
 * root or the project id and then pass it to `open_in_explorer`.
 */
#include "methods/storage_arms.h"

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "methods/activity_log.h"
#include "methods/result_encoding.h"
#include "storage/app_log.h"
#include "storage/log_reading.h"
#include "storage/project_folders.h"
#include "storage/project_list.h"
#include "storage/project_store.h"
#include "storage/storage_root.h"
#include "storage/storage_settings.h"
#include "storage/video_folders.h"
#include "tools/folder_opener.h"

namespace clipmora::arms {
namespace {

// Area labels of activity entries: the project label for listing, saving and deleting, the storage
// label for changing the data folder.
constexpr std::string_view kProjectArea = "dự án";
constexpr std::string_view kStorageArea = "lưu trữ";

// Logs with the storage directories and the current project folder, if there is one. It returns
// void, so whatever `record_activity` reports never reaches a method's answer.
void record(const DispatchContext& context, std::string_view level, std::string_view area, std::string_view message) {
  record_activity(context.services.directories, context.project_folder, level, area, message);
}

// Turns a plain status into a method answer: null JSON on success, the status's failure otherwise.
Result<JsonValue> null_or_failure(const Status& status) {
  if (!status) return status.failure();
  return JsonValue();
}

}  // namespace

// `params.limit` is handed to `read_app_log` unchanged, and the entries are encoded as the answer.
Result<JsonValue> get_app_logs(DispatchContext& context, LimitParams params) {
  auto entries = read_app_log(context.services.directories, params.limit);
  if (!entries) return entries.failure();
  return encode_result(*entries);
}

// The project's id and the limit both go to `read_project_log_entries`.
Result<JsonValue> read_project_log(DispatchContext& context, ProjectLogParams params) {
  auto entries = read_project_log_entries(context.services.directories, params.id, params.limit);
  if (!entries) return entries.failure();
  return encode_result(*entries);
}

// Unlike activity entries, a log line of the interface reports its failure.
Result<JsonValue> record_ui_log(DispatchContext& context, UiLogParams params) {
  // The application log is written first; if that fails, the project log is not tried.
  if (auto written = append_app_log(context.services.directories, params.level, params.area, params.message); !written) {
    return written.failure();
  }
  // Only a context with a project folder also writes to the project log. A failure there is
  // returned even though the application log already has the line.
  if (context.project_folder) {
    auto written = append_project_log(*context.project_folder, params.level, params.area, params.message);
    if (!written) return written.failure();
  }
  return JsonValue();
}

Result<JsonValue> get_storage_settings(DispatchContext& context) {
  auto paths = storage_paths(context.services.directories);
  if (!paths) return paths.failure();
  return encode_result(*paths);
}

Result<JsonValue> set_storage_directory(DispatchContext& context, DirectoryParams params) {
  auto paths = set_storage_root(context.services.directories, params.directory);
  if (!paths) return paths.failure();
  // The message names `paths->root_directory` from the returned paths, so it shows the folder
  // actually in use after the change.
  record(context, "success", kStorageArea, fill_message("Đã đổi thư mục dữ liệu sang {}", {paths->root_directory}));
  return encode_result(*paths);
}

Result<JsonValue> reset_storage_directory(DispatchContext& context) {
  auto paths = reset_storage_root(context.services.directories);
  if (!paths) return paths.failure();
  record(context, "success", kStorageArea, "Đã dùng lại thư mục dữ liệu mặc định.");
  return encode_result(*paths);
}

Result<JsonValue> open_storage_directory(DispatchContext& context) {
  // The folder is handed to the explorer as resolved here; it is not created first.
  auto root = resolve_storage_root(context.services.directories);
  if (!root) return root.failure();
  return null_or_failure(open_in_explorer(*context.services.tools, *root));
}

Result<JsonValue> open_app_logs_directory(DispatchContext& context) {
  auto root = resolve_storage_root(context.services.directories);
  if (!root) return root.failure();
  // The `logs` folder under the storage root is opened as it stands; this arm does not create it.
  return null_or_failure(open_in_explorer(*context.services.tools, *root / "logs"));
}

// Every skipped project file is reported before the answer.
Result<JsonValue> list_project_documents(DispatchContext& context) {
  // Skipped files do not make the listing fail. Each one becomes an error entry, and only `rows`
  // is encoded.
  auto summaries = list_project_summaries(context.services.directories);
  if (!summaries) return summaries.failure();
  for (const auto& skipped : summaries->skipped) {
    record(context, "error", kProjectArea, fill_message("Bỏ qua tệp dự án hỏng {}", {skipped}));
  }
  return encode_result(summaries->rows);
}

Result<JsonValue> load_project_document(DispatchContext& context, ProjectIdParams params) {
  auto document = read_project_document(context.services.directories, params.id);
  if (!document) return document.failure();
  return encode_result(*document);
}

// An automatic save is logged only when it fails.
Result<JsonValue> save_project_document(DispatchContext& context, ProjectParams params) {
  // A failed save is logged with its error text and then returned, whether or not it was
  // automatic.
  auto saved = write_project_document(context.services.directories, params.project);
  if (!saved) {
    record(context, "error", kProjectArea, fill_message("Lưu dự án thất bại: {}", {saved.error()}));
    return saved.failure();
  }
  // The answer is the saved file's path as text, taken from `write_project_document`'s result.
  const std::string path = path_text(*saved);
  // Only saves that are not automatic leave a success entry.
  if (!params.automatic) record(context, "success", kProjectArea, fill_message("Đã lưu dự án tại {}.", {path}));
  return JsonValue(path);
}

// The entry comes after the folder has gone, so only the application log has it.
Result<JsonValue> delete_project_document(DispatchContext& context, ProjectIdParams params) {
  if (auto deleted = delete_project_folder(context.services.directories, params.id); !deleted) return deleted.failure();
  // Logged only after the deletion has succeeded.
  record(context, "info", kProjectArea, fill_message("Đã xóa dự án {}.", {params.id}));
  return JsonValue();
}

Result<JsonValue> get_project_directory(DispatchContext& context, ProjectIdParams params) {
  // Unlike `open_project_directory`, this only asks `project_directory_path` for the path, and the
  // answer is that value itself.
  auto folder = project_directory_path(context.services.directories, params.id);
  if (!folder) return folder.failure();
  return JsonValue(*folder);
}

Result<JsonValue> open_project_directory(DispatchContext& context, ProjectIdParams params) {
  // `ensure_project_folders` supplies the folder that is opened, instead of only computing its
  // path.
  auto folder = ensure_project_folders(context.services.directories, params.id);
  if (!folder) return folder.failure();
  return null_or_failure(open_in_explorer(*context.services.tools, *folder));
}

Result<JsonValue> get_videos_directory(DispatchContext& context, ProjectIdParams params) {
  auto folder = project_videos_directory(context.services.directories, params.id);
  if (!folder) return folder.failure();
  // The videos folder is answered as text through `path_text`.
  return JsonValue(path_text(*folder));
}

}  // namespace clipmora::arms
