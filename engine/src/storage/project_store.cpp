#include "storage/project_store.h"

#include <system_error>

#include "core/message_format.h"
#include "core/utf8_text.h"
#include "json/json_record.h"
#include "plans/plan_validation.h"
#include "platform/files.h"
#include "platform/atomic_replace.h"
#include "storage/legacy_project.h"
#include "storage/project_directory.h"
#include "storage/project_folders.h"

namespace clipmora {
namespace {

// The checks of a save, in order; the first that fails is the answer.
Status check_document(const ProjectDocument& document) {
  if (document.schema_version != 1) return fail("Phiên bản dự án không được hỗ trợ.");
  if (!is_valid_project_id(document.id)) return fail("Mã dự án không hợp lệ.");
  if (trim_white_space(document.name).empty()) return fail("Tên dự án không được để trống.");
  if (utf8_character_count(document.planning_instructions) > kMaxPlanningInstructionCharacters) {
    return fail("Yêu cầu biên tập quá dài.");
  }
  for (const auto& [key, script] : document.reference_scripts) {
    if (utf8_character_count(script) > kMaxReferenceScriptCharacters) return fail("Kịch bản bổ sung quá dài.");
  }
  if (document.plan) {
    auto issues = collect_edit_plan_issues(*document.plan);
    if (!issues.empty()) return fail(fill_message("Kế hoạch dựng có {} lỗi.", {std::to_string(issues.size())}));
  }
  return {};
}

// Moves `<projects>/<id>.json` into its folder when it is a file there.
Status migrate_legacy_file(const std::filesystem::path& project_folder) {
  const auto projects = project_folder.parent_path();
  const auto legacy = projects / (project_folder.filename().string() + ".json");
  std::error_code error;
  if (!std::filesystem::is_regular_file(legacy, error)) return {};
  if (auto failure = locate_project_file(projects, legacy)) {
    return fail(fill_message("Không chuyển được dự án cũ vào thư mục riêng: {}", {*failure}));
  }
  return {};
}

}  // namespace

Result<ProjectDocument> read_project_document(const EngineDirectories& directories, std::string_view id) {
  auto folder = project_directory(directories, id);
  if (!folder) return folder.failure();
  if (auto migrated = migrate_legacy_file(*folder); !migrated) return migrated.failure();

  auto text = read_file_bytes(*folder / "project.json");
  if (!text) return fail(fill_message("Không đọc được dự án: {}", {text.error()}));
  if (!is_valid_utf8(*text)) return fail("Không đọc được dự án: nội dung không phải UTF-8 hợp lệ");
  auto document = read_json_text<ProjectDocument>(*text);
  if (!document) return fail(fill_message("Tệp dự án bị lỗi: {}", {document.error()}));
  if (document->id != id) return fail("Tệp dự án không khớp mã dự án.");
  return document;
}

Result<std::filesystem::path> write_project_document(const EngineDirectories& directories,
                                                           const ProjectDocument& document) {
  if (auto checked = check_document(document); !checked) return checked.failure();
  auto folder = ensure_project_folders(directories, document.id);
  if (!folder) return folder.failure();

  const auto target = *folder / "project.json";
  auto replaced = replace_file_atomically(target, write_pretty_json(document),
                                          {.create = "Không thể tạo tệp dự án tạm: {}",
                                           .write = "Không thể ghi dự án: {}",
                                           .rename = "Không thể hoàn tất lưu dự án: {}"});
  if (!replaced) return replaced.failure();
  return target;
}

}  // namespace clipmora
