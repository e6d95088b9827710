/*
 * Supplies the JSON tables for the edit plan: the text of each hook style and, for each record,
 * its member names and which of them may be left out. Every table is a function-local static,
 * built on first use and then shared by reading, pretty writing and the value form.
 * hook_style_from_name reuses the enum table, so the names it accepts are exactly those written in
 * files.
 */
#include "formats/edit_plan.h"

namespace clipmora {

const JsonEnumFormat<HookStyle>& json_enum_format(std::type_identity<HookStyle>) {
  // Each style has one exact text; old_price is written with a hyphen, "old-price", not an
  // underscore.
  static const JsonEnumFormat<HookStyle> format{
      {HookStyle::hook, "hook"},
      {HookStyle::highlight, "highlight"},
      {HookStyle::price, "price"},
      {HookStyle::old_price, "old-price"},
      {HookStyle::cta, "cta"},
  };
  return format;
}

// Looks the name up in the same table that JSON reading uses, so "Old-Price" or "old_price" gets
// the same refusal a file would.
Result<HookStyle> hook_style_from_name(std::string_view name) {
  return json_enum_format(std::type_identity<HookStyle>{}).from_text(name);
}

const JsonRecordFormat<SourceVideo>& json_record_format(std::type_identity<SourceVideo>) {
  static const JsonRecordFormat<SourceVideo> format("SourceVideo", JsonStrictness::strict, {
      required_member("id", &SourceVideo::id),
      required_member("path", &SourceVideo::path),
      required_member("name", &SourceVideo::name),
      required_member("durationMs", &SourceVideo::duration_ms),
      required_member("hasAudio", &SourceVideo::has_audio),
      required_member("width", &SourceVideo::width),
      required_member("height", &SourceVideo::height),
  });
  return format;
}

const JsonRecordFormat<EditSegment>& json_record_format(std::type_identity<EditSegment>) {
  static const JsonRecordFormat<EditSegment> format("EditSegment", JsonStrictness::strict, {
      required_member("sourceId", &EditSegment::source_id),
      required_member("startMs", &EditSegment::start_ms),
      required_member("endMs", &EditSegment::end_ms),
      required_member("reason", &EditSegment::reason),
  });
  return format;
}

const JsonRecordFormat<HookCaption>& json_record_format(std::type_identity<HookCaption>) {
  // Only sound may be left out, and a hook without it plays no sound effect; every other member
  // must be present.
  static const JsonRecordFormat<HookCaption> format("HookCaption", JsonStrictness::strict, {
      required_member("sourceId", &HookCaption::source_id),
      required_member("segmentId", &HookCaption::segment_id, json_usize),
      required_member("atMs", &HookCaption::at_ms),
      required_member("text", &HookCaption::text),
      required_member("style", &HookCaption::style),
      optional_defaulted_member("sound", &HookCaption::sound),
  });
  return format;
}

const JsonRecordFormat<SectionMark>& json_record_format(std::type_identity<SectionMark>) {
  // Unlike a hook, a section mark must name a sound; only its label may be left out, and then it
  // is the empty text.
  static const JsonRecordFormat<SectionMark> format("SectionMark", JsonStrictness::strict, {
      required_member("sourceId", &SectionMark::source_id),
      required_member("segmentId", &SectionMark::segment_id, json_usize),
      required_member("atMs", &SectionMark::at_ms),
      required_member("sound", &SectionMark::sound),
      defaulted_member("label", &SectionMark::label),
  });
  return format;
}

const JsonRecordFormat<EditPlan>& json_record_format(std::type_identity<EditPlan>) {
  // Only schemaVersion, sources and segments must be present, and any schemaVersion number is read
  // here; hooks, keywords and sections read as empty lists when absent.
  static const JsonRecordFormat<EditPlan> format("EditPlan", JsonStrictness::strict, {
      required_member("schemaVersion", &EditPlan::schema_version),
      required_member("sources", &EditPlan::sources),
      required_member("segments", &EditPlan::segments),
      defaulted_member("hooks", &EditPlan::hooks),
      defaulted_member("keywords", &EditPlan::keywords),
      defaulted_member("sections", &EditPlan::sections),
  });
  return format;
}

}  // namespace clipmora
