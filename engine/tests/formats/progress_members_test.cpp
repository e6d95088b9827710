/*
 * Tests the helpers that put progress members into a JSON object. The stage and percent writers
 * overwrite their member without checking the value. The elapsed-time writer stores any 64-bit
 * count and returns a refusal for larger ones. The wire writer prints members sorted by name, and
 * that order sets the expected texts.
 */
#include "formats/progress_members.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "json/json_wire_writer.h"

namespace clipmora {
namespace {

TEST(ProgressMembers, PercentAndStage) {
  JsonValue event = JsonValue::object();
  write_stage_field(event, RenderStage::rendering);
  write_percent_field(event, 0);
  event["processedMs"] = std::uint64_t{1500};
  EXPECT_EQ(write_wire_json(event), R"({"percent":0,"processedMs":1500,"stage":"rendering"})");

  // Written as given (no clamping); a second call replaces the member.
  write_percent_field(event, 100);
  write_percent_field(event, 255);
  write_stage_field(event, RenderStage::completed);
  EXPECT_EQ(write_wire_json(event), R"({"percent":255,"processedMs":1500,"stage":"completed"})");

  // Two more stages, each in a fresh object, map to their lowercase names.
  for (const auto& [stage, text] :
       {std::pair{RenderStage::preparing, "preparing"}, std::pair{RenderStage::verifying, "verifying"}}) {
    JsonValue object = JsonValue::object();
    write_stage_field(object, stage);
    EXPECT_EQ(object["stage"], text);
  }
}

TEST(ProgressMembers, ElapsedMilliseconds) {
  // The largest 64-bit count, the top of what the elapsed member may hold; its decimal form is
  // pinned below.
  constexpr ElapsedMilliseconds largest = std::numeric_limits<std::uint64_t>::max();
  JsonValue result = JsonValue::object();
  ASSERT_TRUE(write_elapsed_ms_field(result, 0).ok());
  EXPECT_EQ(write_wire_json(result), R"({"elapsedMs":0})");
  ASSERT_TRUE(write_elapsed_ms_field(result, largest).ok());
  EXPECT_EQ(write_wire_json(result), R"({"elapsedMs":18446744073709551615})");

  // One more does not fit: nothing is stored, the earlier value stays.
  const auto too_long = write_elapsed_ms_field(result, largest + 1);
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error(), "number out of range");
  EXPECT_EQ(write_wire_json(result), R"({"elapsedMs":18446744073709551615})");

  // A refused write into an empty object adds no member at all.
  JsonValue fresh = JsonValue::object();
  EXPECT_FALSE(write_elapsed_ms_field(fresh, ~ElapsedMilliseconds{0}).ok());
  EXPECT_FALSE(fresh.contains("elapsedMs"));
}

}  // namespace
}  // namespace clipmora
