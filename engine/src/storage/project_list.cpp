/*
 * Lists and deletes the projects in the storage root's projects folder. Listing first moves any
 * legacy `<id>.json` files into their folders, then reads the folder again. Each project.json is
 * read through the lenient StoredProjectHead format and turned into a ProjectListItem with a
 * derived stage label and a summed duration, and the rows are sorted by updatedAt, newest first.
 * Problems with single projects never fail the listing; they collect in `skipped` as "path: cause"
 * lines, while failing to read the folder itself does fail it.
 */
#include "storage/project_list.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "platform/files.h"
#include "platform/random_uuid.h"
#include "storage/legacy_project.h"
#include "storage/project_directory.h"
#include "storage/storage_root.h"

namespace clipmora {

Status delete_project_folder(const EngineDirectories& directories, std::string_view id) {
  auto folder = project_directory(directories, id);
  if (!folder) return folder.failure();
  const auto document = *folder / "project.json";
  std::error_code error;
  // A folder without a regular project.json counts as no project.
  if (!std::filesystem::is_regular_file(document, error)) return fail("Không tìm thấy dự án.");
  // Of concurrent deletions only the one that moves project.json aside goes
  // on; the others find the project gone. The list passes over the folder
  // from that moment on.
  std::filesystem::rename(document, *folder / fill_message(".project.{}.deleting", {random_uuid_v4()}), error);
  if (error == std::errc::no_such_file_or_directory) return fail("Không tìm thấy dự án.");
  if (error) return fail(fill_message("Không xóa được dự án: {}", {error.message()}));
  // If removal stops partway, project.json is already moved aside, so the leftover folder gives no
  // row in the list.
  std::filesystem::remove_all(*folder, error);
  if (error) return fail(fill_message("Không xóa được dự án: {}", {error.message()}));
  return {};
}
namespace {

std::uint64_t saturating_sum(const std::vector<std::uint64_t>& values) {
  std::uint64_t sum = 0;
  for (auto value : values) {
    // Clamps at the maximum M instead of wrapping: M-5 plus 10 gives M, and any later value leaves
    // it at M.
    sum = value > std::numeric_limits<std::uint64_t>::max() - sum ? std::numeric_limits<std::uint64_t>::max()
                                                                  : sum + value;
  }
  return sum;
}

std::string skipped_line(const std::filesystem::path& file, std::string_view cause) {
  // One skipped-line entry: the path as lossy UTF-8, a colon, then the cause.
  return fill_message("{}: {}", {path_text(file), cause});
}

// Old single-file projects: every "<name>.json" file lying in the folder.
void move_legacy_files(const std::filesystem::path& projects, const std::vector<std::filesystem::path>& entries,
                       std::vector<std::string>& skipped) {
  for (const auto& entry : entries) {
    std::error_code error;
    // The extension is tested first, so other entries skip the status call; a folder named
    // "x.json" is not a regular file and is passed over.
    if (entry.extension() != ".json" || !std::filesystem::is_regular_file(entry, error)) continue;
    // locate_project_file answers nothing when it moved the file, left it alone, or the stem is
    // not a valid id; only an error text becomes a skipped line.
    if (auto failure = locate_project_file(projects, entry)) skipped.push_back(skipped_line(entry, *failure));
  }
}

ProjectListItem list_item(const StoredProjectHead& head, const std::filesystem::path& folder) {
  // source_count counts sourcePaths, while the duration sums the elements of `sources`, so the two
  // can describe lists of different lengths.
  return ProjectListItem{head.id,
                         head.name,
                         head.mode,
                         head.source_paths.size(),
                         saturating_sum(head.source_durations),
                         head.has_plan,
                         head.export_count,
                         project_stage_label(head),
                         path_text(folder),
                         head.updated_at};
}

bool has_vanished(const std::filesystem::path& file) {
  std::error_code error;
  // symlink_status does not follow links; only not_found counts as vanished, so any other error,
  // such as a denied permission, is reported as skipped.
  return std::filesystem::symlink_status(file, error).type() == std::filesystem::file_type::not_found;
}

// The row of a project folder; nothing for an entry that is not a folder
// with a project.json file, or for one whose file is skipped.
std::optional<ProjectListItem> read_project_row(const std::filesystem::path& entry, std::vector<std::string>& skipped) {
  std::error_code error;
  const auto file = entry / "project.json";
  // Plain files, and folders without a project.json (including one whose file has just been moved
  // aside for deletion), give neither a row nor a skipped line.
  if (!std::filesystem::is_directory(entry, error) || !std::filesystem::is_regular_file(file, error)) {
    return std::nullopt;
  }
  auto text = read_file_bytes(file);
  if (!text) {
    // Deleted since it was found (another engine may share the data
    // folder): passed over like a folder without a project.
    if (has_vanished(file)) return std::nullopt;
    skipped.push_back(skipped_line(file, text.error()));
    return std::nullopt;
  }
  // Checked before parsing, so a file that is not UTF-8 gets its own cause.
  if (!is_valid_utf8(*text)) {
    skipped.push_back(skipped_line(file, "nội dung không phải UTF-8 hợp lệ"));
    return std::nullopt;
  }
  auto head = read_json_text<StoredProjectHead>(*text);
  if (!head) {
    skipped.push_back(skipped_line(file, head.error()));
    return std::nullopt;
  }
  return list_item(*head, entry);
}

}  // namespace

std::string project_stage_label(const StoredProjectHead& head) {
  // The first match wins, from the latest stage to the earliest; a project with a plan and 2
  // exports is "Đã xuất 2 video", not "Đã lập kế hoạch".
  if (head.export_count > 0) return fill_message("Đã xuất {} video", {std::to_string(head.export_count)});
  if (head.has_plan) return "Đã lập kế hoạch";
  if (head.correction_count > 0) return "Đã sửa lời";
  if (head.has_analysis) return "Đã phân tích";
  if (!head.source_paths.empty()) return "Đã thêm video";
  return "Mới tạo";
}

Result<std::vector<std::filesystem::path>> read_project_entries(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return fail(fill_message("Không thể đọc danh sách dự án: {}", {error.message()}));
  std::vector<std::filesystem::path> paths;
  // An error from increment is checked after the loop, so the listing then fails rather than
  // answering the entries gathered so far.
  for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
    paths.push_back(entries->path());
  }
  if (error) return fail(fill_message("Không thể đọc mục dự án: {}", {error.message()}));
  return paths;
}

Result<ProjectSummaries> list_project_summaries(const EngineDirectories& directories) {
  auto root = resolve_storage_root(directories);
  if (!root) return root.failure();
  const auto projects = *root / "projects";

  auto entries = read_project_entries(projects);
  if (!entries) return entries.failure();
  ProjectSummaries summaries;
  // Legacy files are moved before any rows are read, so a project converted now already appears in
  // this listing.
  move_legacy_files(projects, *entries, summaries.skipped);

  // Read again, because the first list still holds the legacy files and lacks the folders just
  // made for them.
  entries = read_project_entries(projects);
  if (!entries) return entries.failure();
  for (const auto& entry : *entries) {
    if (auto row = read_project_row(entry, summaries.skipped)) summaries.rows.push_back(std::move(*row));
  }
  // Compares the updatedAt text byte by byte, so time order holds only as far as the stored text
  // sorts that way; equal values keep the order the directory listing gave.
  std::stable_sort(summaries.rows.begin(), summaries.rows.end(),
                   [](const ProjectListItem& a, const ProjectListItem& b) { return a.updated_at > b.updated_at; });
  return summaries;
}


const JsonRecordFormat<ProjectListItem>& json_record_format(std::type_identity<ProjectListItem>) {
  // Strict, and all ten members are required, so reading a list item refuses unknown or missing
  // members.
  static const JsonRecordFormat<ProjectListItem> format("ProjectListItem", JsonStrictness::strict, {
      required_member("id", &ProjectListItem::id),
      required_member("name", &ProjectListItem::name),
      required_member("mode", &ProjectListItem::mode),
      required_member("sourceCount", &ProjectListItem::source_count),
      required_member("durationMs", &ProjectListItem::duration_ms),
      required_member("hasPlan", &ProjectListItem::has_plan),
      required_member("exportCount", &ProjectListItem::export_count),
      required_member("stage", &ProjectListItem::stage),
      required_member("directory", &ProjectListItem::directory),
      required_member("updatedAt", &ProjectListItem::updated_at),
  });
  return format;
}

}  // namespace clipmora
