#pragma once

// The final plan of a project, `ke-hoach/ke-hoach-chot.json`: the plan the
// user reviewed and saved, kept only when it passes validation.

#include <filesystem>
#include <optional>
#include <string>

#include "vocabulary/engine_directories.h"
#include "core/result.h"
#include "formats/edit_plan.h"

namespace clipmora {

// Writes the plan, pretty-printed, as the final plan of the request's
// project and answers the file's path. Fails with "Cần mở dự án trước khi
// lưu kế hoạch." without a project, with "Kế hoạch có {} lỗi, chưa lưu
// được. {}" (the count, the first finding's message) for a plan with
// findings, or with the message of write_project_file; the previous file
// then stays as it was.
Result<std::filesystem::path> write_final_plan(const EngineDirectories& directories,
                                                     const std::optional<std::string>& project_id,
                                                     const EditPlan& plan);

}  // namespace clipmora
