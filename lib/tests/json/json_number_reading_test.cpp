#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "json/json_record.h"

namespace clipmora {
namespace {

JsonValue read(std::string_view text) {
  auto value = read_json_text<JsonValue>(text);
  EXPECT_TRUE(value.ok()) << text << ": " << value.error();
  return value.ok() ? *value : JsonValue();
}

TEST(JsonNumberReading, KeepsTheFormInWhichTheNumberWasWritten) {
  struct Form {
    std::string_view text;
    JsonValue::value_t type;
  };
  const Form forms[] = {
      {"0", JsonValue::value_t::number_unsigned},
      {"18446744073709551615", JsonValue::value_t::number_unsigned},
      {"-1", JsonValue::value_t::number_integer},
      {"-9223372036854775808", JsonValue::value_t::number_integer},
      {"-9223372036854775809", JsonValue::value_t::number_float},
      {"18446744073709551616", JsonValue::value_t::number_float},
      {"1.0", JsonValue::value_t::number_float},
      {"1e3", JsonValue::value_t::number_float},
      {"1E+3", JsonValue::value_t::number_float},
      {"-0", JsonValue::value_t::number_float},
      {"-0.0", JsonValue::value_t::number_float},
  };
  for (const auto& form : forms) {
    EXPECT_EQ(read(form.text).type(), form.type) << form.text;
  }
}

TEST(JsonNumberReading, ReadsValuesExactly) {
  EXPECT_EQ(read("18446744073709551615").get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(read("-9223372036854775808").get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(std::signbit(read("-0").get<double>()));
  EXPECT_EQ(read("0.1").get<double>(), 0.1);
  EXPECT_EQ(read("2.2250738585072011e-308").get<double>(), 2.2250738585072011e-308);
  EXPECT_EQ(read("5e-324").get<double>(), 5e-324);
  EXPECT_EQ(read("1.7976931348623157e308").get<double>(), std::numeric_limits<double>::max());
  EXPECT_EQ(read("18446744073709551616").get<double>(), 18446744073709551616.0);
}

TEST(JsonNumberReading, TinyNumbersBecomeZero) {
  for (const std::string_view text : {"1e-400", "0.0000000001e-99999999999", "-1e-400", "0e99999999999"}) {
    const double value = read(text).get<double>();
    EXPECT_EQ(value, 0.0) << text;
    EXPECT_EQ(std::signbit(value), text.starts_with('-')) << text;
  }
}

}  // namespace
}  // namespace clipmora
