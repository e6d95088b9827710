/*
 * Turns a JsonValue into compact JSON text. append_wire_json walks the value recursively and
 * appends each part to one shared output string, so nested arrays and objects are written in place
 * without building intermediate strings. write_wire_json only creates that string and starts the
 * walk.
 */
#include "json/json_wire_writer.h"

#include <cmath>

#include "json/json_float_text.h"
#include "json/json_string_escape.h"

namespace clipmora {

namespace {

void append_wire_json(std::string& out, const JsonValue& value) {
  switch (value.type()) {
    case JsonValue::value_t::boolean:
      out.append(value.get<bool>() ? "true" : "false");
      return;
    case JsonValue::value_t::number_unsigned:
      out.append(std::to_string(value.get<std::uint64_t>()));
      return;
    case JsonValue::value_t::number_integer:
      out.append(std::to_string(value.get<std::int64_t>()));
      return;
    case JsonValue::value_t::number_float: {
      const double number = value.get<double>();
      // NaN and the infinities have no JSON spelling, so they become null; for example, a value of
      // 1.0/0.0 is written as the four bytes null.
      if (std::isfinite(number)) {
        append_float_text(out, number);
      } else {
        out.append("null");
      }
      return;
    }
    case JsonValue::value_t::string:
      append_json_string(out, value.get_ref<const std::string&>());
      return;
    case JsonValue::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const JsonValue& element : value.get_ref<const JsonValue::array_t&>()) {
        // The comma goes before every element except the first, so two elements give [1,2] with no
        // trailing comma, and an empty array gives [].
        if (!first) out.push_back(',');
        first = false;
        append_wire_json(out, element);
      }
      out.push_back(']');
      return;
    }
    case JsonValue::value_t::object: {
      // The object keeps its members in byte order of their names.
      out.push_back('{');
      bool first = true;
      for (const auto& [name, member] : value.get_ref<const JsonValue::object_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        append_json_string(out, name);
        out.push_back(':');
        append_wire_json(out, member);
      }
      out.push_back('}');
      return;
    }
    // Null, binary and discarded values leave the switch and reach the shared null below, so
    // binary data has no wire form of its own.
    case JsonValue::value_t::null:
    case JsonValue::value_t::binary:
    case JsonValue::value_t::discarded:
      break;
  }
  out.append("null");
}

}  // namespace

std::string write_wire_json(const JsonValue& value) {
  std::string out;
  append_wire_json(out, value);
  return out;
}

}  // namespace clipmora
