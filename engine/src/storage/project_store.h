#pragma once

// The project document `project.json` in each project's folder: loading it
// (moving a project of the older single-file layout into its folder first),
// and validating and saving it. A save replaces the file in one step, so the
// file always holds a whole document, the old or the new one, also when the
// engine stops half-way.

#include <filesystem>
#include <string_view>

#include "vocabulary/engine_directories.h"
#include "core/result.h"
#include "formats/project_document.h"

namespace clipmora {

// The document of the project `id`. Creates no project folder. Fails like
// project_directory, or with "Không chuyển được dự án cũ vào thư mục riêng:
// {}", "Không đọc được dự án: {}" (also for a project that does not exist),
// "Tệp dự án bị lỗi: {}" or "Tệp dự án không khớp mã dự án.".
Result<ProjectDocument> read_project_document(const EngineDirectories& directories, std::string_view id);

// Checks the document (version, id, name, planning instructions, reference
// scripts, plan), then writes it as project.json of the project named by its
// own id and answers that file's path. A refused document writes nothing.
Result<std::filesystem::path> write_project_document(const EngineDirectories& directories,
                                                           const ProjectDocument& document);

}  // namespace clipmora
