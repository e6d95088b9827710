#pragma once

// Whether an edit plan can be saved and rendered: the ordered findings of its
// checks, each with an upper-case code and a message for the user. The plan
// itself is never changed, and each caller decides what findings mean.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/edit_plan.h"
#include "json/json_record.h"

namespace clipmora {

// One finding of edit-plan validation.
struct PlanIssue {
  std::string code;  // upper case, such as "SOURCE_NOT_FOUND"
  std::string message;
  std::optional<std::uint64_t> segment_index;  // none when no segment is at fault
};
const JsonRecordFormat<PlanIssue>& json_record_format(std::type_identity<PlanIssue>);

inline constexpr std::size_t kMaxPlanHooks = 40;
inline constexpr std::size_t kMaxPlanKeywords = 40;

// Why a text drawn on the video breaks its limits, or none when it passes:
// after trimming white space, "bị rỗng", then "vượt giới hạn ký tự" (Unicode
// scalar values), then "vượt giới hạn số chữ", then "chứa ký tự định dạng
// không được phép" (control characters and `<`, `>`, `\`, `{`, `}`).
std::optional<std::string_view> check_text_limits(std::string_view text, std::size_t max_characters,
                                                  std::size_t max_words);

// The findings in check order: schema version, sources, segments, each
// segment (source, range, bounds, reason), hooks (count, then each hook's
// source and text), section marks, keywords (count, then each keyword).
std::vector<PlanIssue> collect_edit_plan_issues(const EditPlan& plan);

}  // namespace clipmora
