#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <random>

#include "json/json_float_text.h"

namespace clipmora {
namespace {

TEST(JsonFloatText, ShortestDigitsInPlainOrExponentForm) {
  struct Float {
    double value;
    std::string text;
  };
  const Float cases[] = {
      {1.0, "1.0"},
      {30.0, "30.0"},
      {0.45, "0.45"},
      {1.4, "1.4"},
      {0.8123, "0.8123"},
      {29.97002997002997, "29.97002997002997"},
      {-1.5, "-1.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.00001, "0.00001"},
      {0.000123, "0.000123"},
      {0.000001, "1e-6"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {1000000000000000.0, "1000000000000000.0"},
      {1234567890123456.7, "1234567890123456.8"},
      {1e16, "1e16"},
      {1.2345678901234566e16, "1.2345678901234566e16"},
      {1e20, "1e20"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {-2.5e-300, "-2.5e-300"},
  };
  for (const auto& number : cases) EXPECT_EQ(float_text(number.value), number.text) << number.text;
}

TEST(JsonFloatText, ReadsBackAsTheSameNumber) {
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    const std::string text = float_text(value);
    double back = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(result.ec, std::errc()) << text;
    EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
    EXPECT_TRUE(text.find_first_of(".e") != std::string::npos) << text;
    EXPECT_EQ(text.find('+'), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace clipmora
