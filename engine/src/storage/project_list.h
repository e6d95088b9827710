#pragma once

// The project list: one summary row per project folder under the storage
// root's `projects` folder, newest first, with a short label for how far the
// project has got. Old single-file projects are moved into folders of their
// own first. A project file that cannot be read is left out and reported,
// never failing the list.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/engine_directories.h"
#include "core/engine_result.h"
#include "formats/project_document.h"
#include "storage/project_head.h"
#include "storage/project_list_item.h"

namespace clipmora {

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
EngineResult<std::vector<std::filesystem::path>> read_project_entries(const std::filesystem::path& folder);

// Fails only as a whole: the storage root, or the projects folder unreadable.
EngineResult<ProjectSummaries> list_project_summaries(const EngineDirectories& directories);

}  // namespace clipmora
