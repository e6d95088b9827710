/*
 * Holds the render-stage texts and the helpers that store progress members into a JSON object the
 * caller is building.
 */
#include "formats/progress_members.h"

#include <cassert>
#include <limits>
#include <string>

namespace clipmora {

const JsonEnumFormat<RenderStage>& json_enum_format(std::type_identity<RenderStage>) {
  static const JsonEnumFormat<RenderStage> format{
      {RenderStage::preparing, "preparing"},
      {RenderStage::rendering, "rendering"},
      {RenderStage::verifying, "verifying"},
      {RenderStage::completed, "completed"},
  };
  return format;
}

void write_percent_field(JsonValue& object, std::uint8_t percent) {
  assert(object.is_object());
  object["percent"] = static_cast<std::uint64_t>(percent);
}

void write_stage_field(JsonValue& object, RenderStage stage) {
  assert(object.is_object());
  // The text comes from the same table that reads a stage, so the written and read names match.
  object["stage"] = std::string(json_enum_format(std::type_identity<RenderStage>{}).text_of(stage));
}

Status write_elapsed_ms_field(JsonValue& object, ElapsedMilliseconds elapsed_ms) {
  assert(object.is_object());
  // Checked before the cast, which would otherwise keep only the low 64 bits: 2^64 ms would be
  // written as 0. On refusal the object is left unchanged.
  if (elapsed_ms > std::numeric_limits<std::uint64_t>::max()) return fail("number out of range");
  object["elapsedMs"] = static_cast<std::uint64_t>(elapsed_ms);
  return {};
}

}  // namespace clipmora
