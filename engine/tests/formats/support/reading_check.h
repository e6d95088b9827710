#pragma once

// Runs one text through both readers of a type: as JSON text, and (when the
// text is JSON at all) as the generic value parsed from it.

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "json/json_record.h"

namespace clipmora::testing_records {

struct ReadingCase {
  std::string_view text;
  std::optional<std::string_view> text_refusal;   // none: the text reads
  std::optional<std::string_view> value_refusal;  // none: the value reads (unused when the text is not JSON)
};

inline constexpr std::optional<std::string_view> reads = std::nullopt;
inline constexpr std::optional<std::string_view> not_json = std::nullopt;

// Whether a case's text refusal carries its " at line L column C" ending,
// and its value refusal the " at `path`" of a value nested in a member.
enum class TextRefusal { with_position, without_position };

// The refusal without its position ending (which must be there).
inline std::string without_position(const std::string& refusal) {
  static const std::regex position(" at line [0-9]+ column [0-9]+$");
  std::smatch found;
  if (!std::regex_search(refusal, found, position)) {
    ADD_FAILURE() << "no position in: " << refusal;
    return refusal;
  }
  return refusal.substr(0, static_cast<std::size_t>(found.position()));
}

// The refusal without the place a value reader names for a value nested in
// a member (" at `hooks[1]`"), if it names one.
inline std::string without_place(const std::string& refusal) {
  static const std::regex place(" at `[^`]*`$");
  return std::regex_replace(refusal, place, "");
}

template <class T>
void check_reading(const ReadingCase& reading, TextRefusal form = TextRefusal::with_position) {
  SCOPED_TRACE(reading.text);
  const auto from_text = read_json_text<T>(reading.text);
  if (reading.text_refusal) {
    ASSERT_FALSE(from_text.ok());
    EXPECT_EQ(form == TextRefusal::with_position ? from_text.error() : without_position(from_text.error()),
              *reading.text_refusal);
  } else {
    ASSERT_TRUE(from_text.ok()) << from_text.error();
  }
  const auto generic = read_json_text<JsonValue>(reading.text);
  if (!generic.ok()) return;
  const auto from_value = read_json_value<T>(*generic);
  if (reading.value_refusal) {
    ASSERT_FALSE(from_value.ok());
    EXPECT_EQ(form == TextRefusal::with_position ? from_value.error() : without_place(from_value.error()),
              *reading.value_refusal);
  } else {
    ASSERT_TRUE(from_value.ok()) << from_value.error();
    if (from_text.ok()) EXPECT_TRUE(*from_text == *from_value);
  }
}

}  // namespace clipmora::testing_records
