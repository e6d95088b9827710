/*
 * Checks an edit plan without changing it. A map from source id to duration is built once, then
 * the checks run in a fixed order, each appending a `PlanIssue` and never stopping the rest.
 * `check_text_limits` is shared by the hook and keyword checks and is public. `json_record_format`
 * tells the JSON layer how to write a finding.
 */
#include "plans/plan_validation.h"

#include <cstdint>
#include <map>
#include <string>

#include "core/message_format.h"
#include "core/utf8_text.h"

namespace clipmora {
namespace {

// Any other version adds an issue, but the remaining checks still run.
constexpr std::uint32_t kSupportedSchemaVersion = 1;
// Hook and keyword limits, in code points and in words after trimming, as counted by
// `check_text_limits`.
constexpr std::size_t kHookCharacters = 48;
constexpr std::size_t kHookWords = 12;
constexpr std::size_t kKeywordCharacters = 28;
constexpr std::size_t kKeywordWords = 4;

// Rejects C0 controls, including tab and newline, plus DEL and the C1 controls (0x7F to 0x9F), and
// the five markup characters.
bool is_forbidden_in_drawn_text(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == '<' || c == '>' || c == '\\' || c == '{' || c == '}';
}

using SourceDurations = std::map<std::string, std::uint64_t, std::less<>>;

// The duration of the source, or none when no source has that id.
std::optional<std::uint64_t> duration_of(const SourceDurations& durations, std::string_view source_id) {
  // Looking up a `string_view` works without building a string because the map's `std::less<>` is
  // transparent.
  auto found = durations.find(source_id);
  if (found == durations.end()) return std::nullopt;
  return found->second;
}

// Findings about the whole plan leave `segment_index` empty.
PlanIssue issue(std::string code, std::string message, std::optional<std::uint64_t> segment_index = std::nullopt) {
  return PlanIssue{std::move(code), std::move(message), segment_index};
}

void check_segments(const EditPlan& plan, const SourceDurations& durations, std::vector<PlanIssue>& issues) {
  for (std::size_t i = 0; i < plan.segments.size(); ++i) {
    const auto& segment = plan.segments[i];
    auto duration = duration_of(durations, segment.source_id);
    // Without a known source there is no duration to compare against, so `continue` also skips the
    // range, bounds and reason checks of that segment.
    if (!duration) {
      issues.push_back(
          issue("SOURCE_NOT_FOUND", fill_message("Không tìm thấy video nguồn '{}'.", {segment.source_id}), i));
      continue;
    }
    // Equal marks count as invalid: start 5000 with end 5000 is an empty segment.
    if (segment.start_ms >= segment.end_ms) {
      issues.push_back(issue("INVALID_SEGMENT_RANGE", "Mốc bắt đầu phải nhỏ hơn mốc kết thúc.", i));
    }
    // End may equal the duration. With a 60000 ms source, an end of 60000 passes and 60001 fails.
    // A segment can get both this issue and the range issue.
    if (segment.end_ms > *duration) {
      issues.push_back(issue("SEGMENT_OUT_OF_BOUNDS",
                             fill_message("Mốc kết thúc {} ms vượt thời lượng nguồn {} ms.",
                                          {std::to_string(segment.end_ms), std::to_string(*duration)}),
                             i));
    }
    if (trim_white_space(segment.reason).empty()) {
      issues.push_back(issue("MISSING_DECISION_REASON", "Mỗi đoạn dựng phải có lý do truy nguyên được.", i));
    }
  }
}

// Strictly inside: a mark at 60000 in a 60000 ms source fails, and so does an unknown source id.
bool points_inside_a_source(const SourceDurations& durations, std::string_view source_id, std::uint64_t at_ms) {
  auto duration = duration_of(durations, source_id);
  return duration && at_ms < *duration;
}

}  // namespace

std::optional<std::string_view> check_text_limits(std::string_view text, std::size_t max_characters,
                                                  std::size_t max_words) {
  // A lossy decode first, so invalid bytes are still counted instead of breaking the scan.
  const std::string valid = decode_utf8_lossy(text);
  const std::string_view trimmed = trim_white_space(valid);
  if (trimmed.empty()) return "bị rỗng";
  std::size_t characters = 0;
  std::size_t words = 0;
  bool in_word = false;
  bool forbidden = false;
  // `next_utf8_code_point` advances `index`. A word begins at each non-space that follows a space
  // or the start. For example, "hai  từ" has 7 code points and 2 words.
  for (std::size_t index = 0; index < trimmed.size();) {
    char32_t c = 0;
    next_utf8_code_point(trimmed, index, c);
    ++characters;
    const bool space = is_unicode_white_space(c);
    if (!space && !in_word) ++words;
    in_word = !space;
    forbidden = forbidden || is_forbidden_in_drawn_text(c);
  }
  // Only one reason is returned. A forbidden character is reported only when both counts pass,
  // even though the loop noticed it earlier.
  if (characters > max_characters) return "vượt giới hạn ký tự";
  if (words > max_words) return "vượt giới hạn số chữ";
  if (forbidden) return "chứa ký tự định dạng không được phép";
  return std::nullopt;
}

std::vector<PlanIssue> collect_edit_plan_issues(const EditPlan& plan) {
  SourceDurations durations;
  // When a source id appears twice, `insert_or_assign` keeps the later source's duration.
  for (const auto& source : plan.sources) durations.insert_or_assign(source.id, source.duration_ms);

  std::vector<PlanIssue> issues;
  if (plan.schema_version != kSupportedSchemaVersion) {
    issues.push_back(
        issue("UNSUPPORTED_SCHEMA_VERSION",
              fill_message("Phiên bản lược đồ {} không được hỗ trợ; yêu cầu phiên bản {}.",
                           {std::to_string(plan.schema_version), std::to_string(kSupportedSchemaVersion)})));
  }
  if (plan.sources.empty()) issues.push_back(issue("NO_SOURCES", "Kế hoạch phải có ít nhất một video nguồn."));
  if (plan.segments.empty()) issues.push_back(issue("NO_SEGMENTS", "Kế hoạch phải có ít nhất một đoạn dựng."));
  check_segments(plan, durations, issues);

  // Exceeding the count adds one issue, but every hook is still checked one by one.
  if (plan.hooks.size() > kMaxPlanHooks) {
    issues.push_back(
        issue("TOO_MANY_HOOKS", fill_message("Kế hoạch có quá {} phụ đề hook.", {std::to_string(kMaxPlanHooks)})));
  }
  for (const auto& hook : plan.hooks) {
    if (!points_inside_a_source(durations, hook.source_id, hook.at_ms)) {
      // Hook, section and keyword findings carry no segment index.
      issues.push_back(issue("HOOK_OUT_OF_SOURCE", "Phụ đề hook trỏ tới nguồn không tồn tại hoặc vượt thời lượng."));
    }
    if (auto reason = check_text_limits(hook.text, kHookCharacters, kHookWords)) {
      issues.push_back(
          issue("INVALID_HOOK_TEXT", fill_message("Chữ hook \"{}\" {}.", {trim_white_space(hook.text), *reason})));
    }
  }
  for (const auto& section : plan.sections) {
    if (!points_inside_a_source(durations, section.source_id, section.at_ms)) {
      issues.push_back(
          issue("SECTION_OUT_OF_SOURCE", "Chỗ chuyển ý trỏ tới nguồn không tồn tại hoặc vượt thời lượng."));
    }
  }

  if (plan.keywords.size() > kMaxPlanKeywords) {
    issues.push_back(issue("TOO_MANY_KEYWORDS",
                           fill_message("Kế hoạch có quá {} từ khóa tô màu.", {std::to_string(kMaxPlanKeywords)})));
  }
  for (const auto& keyword : plan.keywords) {
    if (auto reason = check_text_limits(keyword, kKeywordCharacters, kKeywordWords)) {
      issues.push_back(
          issue("INVALID_KEYWORD", fill_message("Từ khóa tô màu \"{}\" {}.", {trim_white_space(keyword), *reason})));
    }
  }
  return issues;
}


// The format is built once, on first call, as a function-local static. `code` and `message` are
// required; `segmentIndex` is optional.
const JsonRecordFormat<PlanIssue>& json_record_format(std::type_identity<PlanIssue>) {
  static const JsonRecordFormat<PlanIssue> format("PlanIssue", JsonStrictness::strict, {
      required_member("code", &PlanIssue::code),
      required_member("message", &PlanIssue::message),
      optional_member("segmentIndex", &PlanIssue::segment_index),
  });
  return format;
}

}  // namespace clipmora
