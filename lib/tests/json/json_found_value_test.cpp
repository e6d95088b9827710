#include <gtest/gtest.h>

#include <limits>

#include "json/json_found_value.h"

namespace clipmora {
namespace {

TEST(JsonFoundValue, DescribesEachKind) {
  struct Found {
    JsonValue value;
    std::string description;
  };
  const Found cases[] = {
      {JsonValue(), "null"},
      {JsonValue(true), "boolean `true`"},
      {JsonValue(false), "boolean `false`"},
      {JsonValue(std::uint64_t{5}), "integer `5`"},
      {JsonValue(std::numeric_limits<std::uint64_t>::max()), "integer `18446744073709551615`"},
      {JsonValue(std::int64_t{-1}), "integer `-1`"},
      {JsonValue(7), "integer `7`"},
      {JsonValue(5.0), "floating point `5.0`"},
      {JsonValue(1.5), "floating point `1.5`"},
      {JsonValue(1e3), "floating point `1000.0`"},
      {JsonValue(1e20), "floating point `100000000000000000000.0`"},
      {JsonValue(1e-7), "floating point `0.0000001`"},
      {JsonValue(-0.0), "floating point `-0.0`"},
      {JsonValue("5"), "string \"5\""},
      {JsonValue::array(), "sequence"},
      {JsonValue::object(), "map"},
  };
  for (const auto& found : cases) EXPECT_EQ(describe_found_value(found.value), found.description);
}

TEST(JsonFoundValue, StringsInTheirDebugForm) {
  struct Text {
    std::string text;
    std::string description;
  };
  const Text cases[] = {
      {"say \"hi\" \\ now", R"(string "say \"hi\" \\ now")"},
      {"a\nb\rc\td", R"(string "a\nb\rc\td")"},
      {std::string("nul\0", 4) + "\x1f\x7f", R"(string "nul\u{0}\u{1f}\u{7f}")"},
      {"c1 \xc2\x85", R"(string "c1 \u{85}")"},
      // Precomposed letters stay; combining marks (a decomposed "ế") are escaped.
      {"gi\xc3\xa1 s\xe1\xbb\x91\x63", "string \"gi\xc3\xa1 s\xe1\xbb\x91\x63\""},
      {"e\xcc\x82\xcc\x81", R"(string "e\u{302}\u{301}")"},
      {"'\xf0\x9f\x98\x80'", "string \"'\xf0\x9f\x98\x80'\""},
      {"", R"(string "")"},
  };
  for (const auto& text : cases) EXPECT_EQ(describe_found_string(text.text), text.description);
}

}  // namespace
}  // namespace clipmora
