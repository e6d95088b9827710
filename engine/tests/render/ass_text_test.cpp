// The time form, event line and text escaping of caption files, and the
// number forms of the render's texts.

#include "render/ass_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "render/render_numbers.h"

namespace clipmora::testing {
namespace {

// ass_time rounds milliseconds to centiseconds, with 5 ms rounding up. Hours have no cap or
// padding, and 3'599'996 ms carries into 1:00:00.00.
TEST(AssTextTest, TimesRoundToTheNearestCentisecondWithHalvesUp) {
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "0:00:00.00"},        {4, "0:00:00.00"},       {5, "0:00:00.01"},
      {61'234, "0:01:01.23"},   {3'599'994, "0:59:59.99"}, {3'599'996, "1:00:00.00"},
      {36'000'000'000, "10000:00:00.00"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(ass_time(ms), text) << ms;
  // The largest value ends in 615 ms and rounds up to .62 without wrapping.
  EXPECT_EQ(ass_time(std::numeric_limits<std::uint64_t>::max()), "5124095576030:25:51.62");
}

// The text goes in unescaped, so its override tag is applied. Name and Effect stay empty and all
// three margins are 0.
TEST(AssTextTest, AnEventLineHasAnEmptyNameZeroMarginsAndNoEffect) {
  std::string out = "before\n";
  write_dialogue_line(out, 7, 61'234, 3'599'996, "CardText", "{\\an5}Xin chào, bạn");
  EXPECT_EQ(out, "before\nDialogue: 7,0:01:01.23,1:00:00.00,CardText,,0,0,0,,{\\an5}Xin chào, bạn\n");
}

// Text is trimmed and control characters are dropped. Braces are escaped. Every backslash gets a
// U+2060 joiner after it, so it can never start a tag. Each CR and each LF becomes \N, and a bad
// byte becomes U+FFFD.
TEST(AssTextTest, PlainTextIsDrawnAsWrittenAndCanNeverRestyleTheCaption) {
  const std::pair<std::string, std::string> cases[] = {
      {"Giá chỉ 99k", "Giá chỉ 99k"},
      {"  {\\b1}đậm  ", "\\{\\\u2060b1\\}đậm"},  // a tag in the text is drawn, not applied
      {"dòng một\ndòng hai", "dòng một\\Ndòng hai"},
      {"a\r\nb", "a\\N\\Nb"},
      {"thư mục C:\\", "thư mục C:\\\u2060"},  // a backslash before a reset tag no longer escapes its brace
      {"\\N không xuống dòng", "\\\u2060N không xuống dòng"},
      {"\\\\h", "\\\u2060\\\u2060h"},
      {"\\\n", "\\\u2060\\N"},
      {std::string("nul") + '\0' + "giữa", "nulgiữa"},
      {"chuông\x07 và \x1b[31m, \x7f\xc2\x85", "chuông và [31m,"},  // C0, DEL and C1 controls go
      {"sai\xff", "sai\xEF\xBF\xBD"},
      {"\t  ", ""},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(escape_ass_text(text), escaped) << text;
}

// The full mapping can lengthen text: ß becomes SS.
TEST(AssTextTest, UpperCaseFollowsTheFullUnicodeMapping) {
  EXPECT_EQ(upper_case_text("giá sốc hôm nay"), "GIÁ SỐC HÔM NAY");
  EXPECT_EQ(upper_case_text("cửa hàng đẹp"), "CỬA HÀNG ĐẸP");
  EXPECT_EQ(upper_case_text("straße"), "STRASSE");
}

// Built from whole milliseconds, so exactly three decimals and no floating-point drift.
TEST(RenderNumbersTest, SecondsHaveExactlyThreeDecimalsFromWholeMilliseconds) {
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "0.000"}, {8, "0.008"}, {550, "0.550"}, {12'345, "12.345"}, {3'000, "3.000"}, {123'456'789, "123456.789"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(seconds_text(ms), text) << ms;
}

// nearest_size rounds halves away from zero, clamps negatives to 0 and caps at uint32 max.
// nearest_coordinate rounds halves to even and stays exact at 1e12.
TEST(RenderNumbersTest, SizesRoundHalvesAwayFromZeroAndCoordinatesHalvesToEven) {
  const struct {
    double value;
    std::uint32_t size;
    std::int64_t coordinate;
  } cases[] = {
      {0.5, 1, 0},   {1.5, 2, 2},   {2.5, 3, 2},      {126.72, 127, 127},
      {-0.4, 0, 0},  {-2.5, 0, -2}, {-540.5, 0, -540}, {1e12, std::numeric_limits<std::uint32_t>::max(), 1'000'000'000'000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nearest_size(c.value), c.size) << c.value;
    EXPECT_EQ(nearest_coordinate(c.value), c.coordinate) << c.value;
  }
  // Values that are not finite map to 0 instead of failing.
  EXPECT_EQ(nearest_size(std::numeric_limits<double>::quiet_NaN()), 0u);
  EXPECT_EQ(nearest_coordinate(std::numeric_limits<double>::infinity()), 0);
}

TEST(RenderNumbersTest, FixedDecimalsAndSaturatingDifferences) {
  EXPECT_EQ(fixed_decimals_text(0.14, 3), "0.140");
  // 1080 × 0.018 = 19.44 gives "19.4"; 0.6 of that, 11.664, gives "11.7".
  EXPECT_EQ(fixed_decimals_text(1080 * 0.018, 1), "19.4");
  EXPECT_EQ(fixed_decimals_text(0.6 * 1080 * 0.018, 1), "11.7");
  EXPECT_EQ(saturating_difference(5, 3), 2u);
  EXPECT_EQ(saturating_difference(3, 5), 0u);
}

}  // namespace
}  // namespace clipmora::testing
