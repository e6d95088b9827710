/*
 * Turns a value found during reading into the short phrase a refusal quotes: numbers and booleans
 * between backquotes, strings in a quoted debug form, arrays and binary as "sequence", objects as
 * "map", and null or discarded as "null". describe_found_value switches on the generic value's
 * kind and hands each scalar to a typed describer, which other readers can also call directly.
 */
#include "json/json_found_value.h"

#include <unicode/uchar.h>

#include <cmath>

#include "core/utf8_text.h"
#include "json/json_float_text.h"

namespace clipmora {

namespace {

void append_code_point_escape(std::string& out, char32_t code_point) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  char digits[8];
  int count = 0;
  do {
    digits[count++] = hex_digits[code_point & 0xF];
    code_point >>= 4;
  } while (code_point != 0);
  out.append("\\u{");
  while (count > 0) out.push_back(digits[--count]);
  out.push_back('}');
}

// The C0 controls, plus DEL through the end of the C1 range.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string describe_found_unsigned(std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string describe_found_negative(std::int64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string describe_found_float(double value) {
  // plain_float_text requires a finite value, so NaN and the infinities get fixed words here.
  if (std::isnan(value)) return "floating point `NaN`";
  if (std::isinf(value)) return value < 0 ? "floating point `-inf`" : "floating point `inf`";
  return "floating point `" + plain_float_text(value) + "`";
}

std::string describe_found_string(std::string_view text) {
  std::string out = "string \"";
  out.reserve(out.size() + text.size() + 1);
  std::size_t index = 0;
  while (index < text.size()) {
    const std::size_t start = index;
    char32_t c;
    if (!next_utf8_code_point(text, index, c)) {
      out.append("\xEF\xBF\xBD");  // U+FFFD for a byte that is not UTF-8
      continue;
    }
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (is_control(c) || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND)) {
          append_code_point_escape(out, c);
        } else {
          // Copies the original bytes from start to index, so an ordinary character is never
          // re-encoded.
          out.append(text, start, index - start);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string describe_found_value(const JsonValue& value) {
  switch (value.type()) {
    case JsonValue::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case JsonValue::value_t::number_unsigned:
      return describe_found_unsigned(value.get<std::uint64_t>());
    case JsonValue::value_t::number_integer: {
      const auto number = value.get<std::int64_t>();
      // A non-negative integer takes the unsigned path, so 5 reads "integer `5`" whichever kind
      // holds it.
      return number < 0 ? describe_found_negative(number) : describe_found_unsigned(static_cast<std::uint64_t>(number));
    }
    case JsonValue::value_t::number_float:
      return describe_found_float(value.get<double>());
    case JsonValue::value_t::string:
      return describe_found_string(value.get_ref<const std::string&>());
    case JsonValue::value_t::array:
    case JsonValue::value_t::binary:
      return "sequence";
    case JsonValue::value_t::object:
      return "map";
    case JsonValue::value_t::null:
    case JsonValue::value_t::discarded:
      break;
  }
  // Null and discarded values leave the switch and both read "null".
  return "null";
}

}  // namespace clipmora
