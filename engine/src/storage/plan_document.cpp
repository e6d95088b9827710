/*
 * Validates an edit plan and writes it pretty-printed as the project's final plan through
 * write_project_file, but only when validation finds nothing.
 */
#include "storage/plan_document.h"

#include "core/message_format.h"
#include "plans/plan_validation.h"
#include "storage/project_file.h"

namespace clipmora {

Result<std::filesystem::path> write_final_plan(const EngineDirectories& directories,
                                                     const std::optional<std::string>& project_id,
                                                     const EditPlan& plan) {
  // Checked before validation, so without a project the plan's findings are never reported.
  if (!project_id) return fail("Cần mở dự án trước khi lưu kế hoạch.");
  auto issues = collect_edit_plan_issues(plan);
  if (!issues.empty()) {
    // Only the first finding's text is shown after the count; for example, three findings give a
    // message with 3 followed by the first finding's message.
    return fail(
        fill_message("Kế hoạch có {} lỗi, chưa lưu được. {}", {std::to_string(issues.size()), issues.front().message}));
  }
  return write_project_file(directories, *project_id, "ke-hoach/ke-hoach-chot.json", write_pretty_json(plan));
}

}  // namespace clipmora
