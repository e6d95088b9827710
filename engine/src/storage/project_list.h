#pragma once

// The project list: one summary row per project folder under the storage
// root's `projects` folder, newest first, with a short label for how far the
// project has got. Old single-file projects are moved into folders of their
// own first. A project file that cannot be read is left out and reported,
// never failing the list; one whose folder or file vanishes while it is
// listed (deleted by another engine on the same data folder) is left out
// without a report.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "vocabulary/engine_directories.h"
#include "core/result.h"
#include "json/json_record.h"
#include "formats/project_document.h"
#include "storage/project_head.h"

namespace clipmora {

// Deleting a project with its whole folder.
// Removes the project folder and everything in it (links inside are removed,
// not followed). Fails like project_directory, with "Không tìm thấy dự án."
// when the folder holds no project.json file (nothing is removed then), or
// with "Không xóa được dự án: {}".
Status delete_project_folder(const EngineDirectories& directories, std::string_view id);

// One row of the project list.
struct ProjectListItem {
  std::string id;
  std::string name;
  ProjectMode mode = ProjectMode::single;
  std::uint64_t source_count = 0;
  std::uint64_t duration_ms = 0;
  bool has_plan = false;
  std::uint64_t export_count = 0;
  std::string stage;
  std::string directory;
  std::string updated_at;
};
const JsonRecordFormat<ProjectListItem>& json_record_format(std::type_identity<ProjectListItem>);

struct ProjectSummaries {
  std::vector<ProjectListItem> rows;  // by `updatedAt`, newest first
  // One "<file>: <cause>" line per project file that was skipped: failed
  // moves of old files first, then unreadable project files.
  std::vector<std::string> skipped;
};

// The label of the furthest step the project has reached.
std::string project_stage_label(const StoredProjectHead& head);

// The full paths of the folder's entries in the file system's order. Fails
// with "Không thể đọc danh sách dự án: {}" or "Không thể đọc mục dự án: {}".
Result<std::vector<std::filesystem::path>> read_project_entries(const std::filesystem::path& folder);

// Fails only as a whole: the storage root, or the projects folder unreadable.
Result<ProjectSummaries> list_project_summaries(const EngineDirectories& directories);

}  // namespace clipmora
