/*
 * Holds the bodies of the text, boolean and number codecs. Each codec reads in two ways. read_text
 * takes a JsonNumber from a JsonTextReader and refuses at the position just consumed. read_value
 * inspects a JsonValue that is already built and returns a Status. Both unsigned paths share
 * helpers that take the kind's maximum, so u8, u32 and u64 differ only in max and name. A negative
 * or too-large integer is an invalid value, while a fraction is an invalid type.
 */
#include "json/json_codecs.h"

#include <cmath>

#include "json/json_found_value.h"
#include "json/json_reading_messages.h"

namespace clipmora {

namespace {

// Builds an "invalid type" refusal that names what was found and what the member expects.
Status wrong_kind(const JsonValue& value, std::string_view expected) {
  return fail(invalid_type_message(describe_found_value(value), expected));
}

}  // namespace

bool read_unsigned_text(JsonTextReader& reader, std::uint64_t& out, std::uint64_t max, std::string_view kind_name) {
  JsonNumber number;
  if (!reader.read_number(number, kind_name)) return false;
  switch (number.form) {
    case JsonNumber::Form::unsigned_integer:
      // For u8 the max is 255, so the text 300 is refused as an invalid value rather than a wrong
      // type.
      if (number.unsigned_value > max) {
        return reader.fail_at_consumed(invalid_value_message(describe_found_number(number), kind_name));
      }
      out = number.unsigned_value;
      return true;
    case JsonNumber::Form::negative_integer:
      // A negative integer has the right kind but is out of range, so it is reported as an invalid
      // value.
      return reader.fail_at_consumed(invalid_value_message(describe_found_number(number), kind_name));
    case JsonNumber::Form::floating_point:
      break;
  }
  // Only a floating-point number reaches this line, so a number such as 1.5 is a wrong type for an
  // integer kind.
  return reader.fail_at_consumed(invalid_type_message(describe_found_number(number), kind_name));
}

Status read_unsigned_value(const JsonValue& value, std::uint64_t& out, std::uint64_t max,
                                 std::string_view kind_name) {
  std::uint64_t number = 0;
  if (value.is_number_unsigned()) {
    number = value.get<std::uint64_t>();
  } else if (value.is_number_integer()) {
    // A value built in code may hold a non-negative number as signed.
    const auto signed_number = value.get<std::int64_t>();
    if (signed_number < 0) return fail(invalid_value_message(describe_found_value(value), kind_name));
    number = static_cast<std::uint64_t>(signed_number);
  } else {
    return wrong_kind(value, kind_name);
  }
  // The range test comes after both branches, so unsigned and non-negative signed values share it.
  if (number > max) return fail(invalid_value_message(describe_found_unsigned(number), kind_name));
  out = number;
  return {};
}

Status JsonTextCodec::read_value(const JsonValue& value, std::string& out) const {
  if (!value.is_string()) return wrong_kind(value, "a string");
  out = value.get_ref<const std::string&>();
  return {};
}

Status JsonBooleanCodec::read_value(const JsonValue& value, bool& out) const {
  if (!value.is_boolean()) return wrong_kind(value, "a boolean");
  out = value.get<bool>();
  return {};
}

bool JsonSignedCodec::read_text(JsonTextReader& reader, std::int64_t& out) const {
  JsonNumber number;
  if (!reader.read_number(number, "i64")) return false;
  switch (number.form) {
    case JsonNumber::Form::unsigned_integer:
      // A value above 2^63-1 does not fit in i64 and is refused as an invalid value.
      if (number.unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return reader.fail_at_consumed(invalid_value_message(describe_found_number(number), "i64"));
      }
      out = static_cast<std::int64_t>(number.unsigned_value);
      return true;
    case JsonNumber::Form::negative_integer:
      out = number.negative_value;
      return true;
    case JsonNumber::Form::floating_point:
      break;
  }
  return reader.fail_at_consumed(invalid_type_message(describe_found_number(number), "i64"));
}

Status JsonSignedCodec::read_value(const JsonValue& value, std::int64_t& out) const {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return fail(invalid_value_message(describe_found_unsigned(number), "i64"));
    }
    out = static_cast<std::int64_t>(number);
    return {};
  }
  if (!value.is_number_integer()) return wrong_kind(value, "i64");
  out = value.get<std::int64_t>();
  return {};
}

bool JsonFloatCodec::read_text(JsonTextReader& reader, double& out) const {
  JsonNumber number;
  if (!reader.read_number(number, "f64")) return false;
  switch (number.form) {
    case JsonNumber::Form::unsigned_integer:
      // An integer becomes a double, and above 2^53 the conversion may round it.
      out = static_cast<double>(number.unsigned_value);
      return true;
    case JsonNumber::Form::negative_integer:
      out = static_cast<double>(number.negative_value);
      return true;
    case JsonNumber::Form::floating_point:
      break;
  }
  out = number.float_value;
  return true;
}

Status JsonFloatCodec::read_value(const JsonValue& value, double& out) const {
  // is_number accepts signed, unsigned and floating values alike, so any JSON number is read as
  // f64.
  if (!value.is_number()) return wrong_kind(value, "f64");
  out = value.get<double>();
  return {};
}

JsonValue JsonFloatCodec::to_value(double number) const {
  // NaN and the infinities have no JSON form, so they become null.
  return std::isfinite(number) ? JsonValue(number) : JsonValue();
}

}  // namespace clipmora
