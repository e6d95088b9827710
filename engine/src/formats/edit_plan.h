#pragma once

// The edit plan: the stretches of the source videos kept, in output order, the
// big-text hooks shown over them, the section marks with their sounds and the
// keywords coloured in the captions. Every record here is strict (a member it
// does not declare is refused). Times are whole milliseconds from the start of
// the source named by `sourceId`.
//
// The plan files hold write_pretty_json(plan); `project.json` holds the plan as
// its `plan` member, and method parameters and results carry the value form
// (read_json_value / to_json_value). A stored `plan` may be `null`: read it as
// std::optional<EditPlan>.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/result.h"
#include "json/json_enum.h"
#include "json/json_record.h"

namespace clipmora {

enum class HookStyle { hook, highlight, price, old_price, cta };
const JsonEnumFormat<HookStyle>& json_enum_format(std::type_identity<HookStyle>);

// The style written `name` (exact, case included), or the "unknown variant" refusal.
Result<HookStyle> hook_style_from_name(std::string_view name);

struct SourceVideo {
  std::string id;  // named by the other records' `sourceId`
  std::string path;
  std::string name;
  std::uint64_t duration_ms = 0;
  bool has_audio = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const SourceVideo&) const = default;
};
const JsonRecordFormat<SourceVideo>& json_record_format(std::type_identity<SourceVideo>);

struct EditSegment {
  std::string source_id;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  std::string reason;

  bool operator==(const EditSegment&) const = default;
};
const JsonRecordFormat<EditSegment>& json_record_format(std::type_identity<EditSegment>);

struct HookCaption {
  std::string source_id;
  std::uint64_t segment_id = 0;  // transcript sentence of that source
  std::uint64_t at_ms = 0;
  std::string text;
  HookStyle style = HookStyle::hook;
  std::optional<std::string> sound;  // a sound-effect id; none: no sound

  bool operator==(const HookCaption&) const = default;
};
const JsonRecordFormat<HookCaption>& json_record_format(std::type_identity<HookCaption>);

struct SectionMark {
  std::string source_id;
  std::uint64_t segment_id = 0;  // transcript sentence of that source
  std::uint64_t at_ms = 0;
  std::string sound;  // a sound-effect id
  std::string label;  // empty when absent; never null

  bool operator==(const SectionMark&) const = default;
};
const JsonRecordFormat<SectionMark>& json_record_format(std::type_identity<SectionMark>);

struct EditPlan {
  std::uint32_t schema_version = 0;  // validation accepts only 1
  std::vector<SourceVideo> sources;
  std::vector<EditSegment> segments;  // in output order
  std::vector<HookCaption> hooks;
  std::vector<std::string> keywords;
  std::vector<SectionMark> sections;

  bool operator==(const EditPlan&) const = default;
};
const JsonRecordFormat<EditPlan>& json_record_format(std::type_identity<EditPlan>);

}  // namespace clipmora
