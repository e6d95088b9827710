/*
 * Builds pretty JSON text in one growing string from a stream of begin, key, value and end calls.
 * A stack of levels records, for each open array or object, whether it is an array and whether
 * anything has been written into it yet. That flag decides whether a comma comes before the next
 * entry and whether the closing bracket goes on its own line. after_key_ links key() to the value
 * that follows, so the value is written right after ": ". value() walks a generic value
 * recursively through the same calls.
 */
#include "json/json_pretty_writer.h"

#include <cassert>
#include <cmath>

#include "json/json_float_text.h"
#include "json/json_string_escape.h"

namespace clipmora {

// The indent follows the current depth. end() pops its level before calling this, so a closing
// bracket lines up with its opener.
void JsonPrettyWriter::new_line() {
  out_.push_back('\n');
  out_.append(levels_.size() * 2, ' ');
}

// Three cases: a member's value goes straight after its key; a top-level value goes where it
// stands; an array element gets a comma unless it is the first, then its own line. A value inside
// an object without a key trips the assert.
void JsonPrettyWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  assert(level.is_array);
  if (!level.empty) out_.push_back(',');
  level.empty = false;
  new_line();
}

void JsonPrettyWriter::begin(char bracket, bool is_array) {
  before_value();
  out_.push_back(bracket);
  levels_.push_back(Level{is_array, true});
}

// An empty container closes on the same line as "[]" or "{}". Otherwise "begin_array,
// unsigned_number(1), end_array" gives "[\n  1\n]".
void JsonPrettyWriter::end(char bracket) {
  assert(!levels_.empty() && !after_key_);
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty) new_line();
  out_.push_back(bracket);
}

void JsonPrettyWriter::begin_object() { begin('{', false); }
void JsonPrettyWriter::end_object() { end('}'); }
void JsonPrettyWriter::begin_array() { begin('[', true); }
void JsonPrettyWriter::end_array() { end(']'); }

void JsonPrettyWriter::key(std::string_view name) {
  assert(!levels_.empty());
  Level& level = levels_.back();
  assert(!level.is_array && !after_key_);
  if (!level.empty) out_.push_back(',');
  level.empty = false;
  new_line();
  append_json_string(out_, name);
  out_.append(": ");
  after_key_ = true;
}

void JsonPrettyWriter::string(std::string_view text) {
  before_value();
  append_json_string(out_, text);
}

void JsonPrettyWriter::unsigned_number(std::uint64_t number) {
  before_value();
  out_.append(std::to_string(number));
}

void JsonPrettyWriter::signed_number(std::int64_t number) {
  before_value();
  out_.append(std::to_string(number));
}

// JSON has no text for NaN or the infinities, and append_float_text accepts only finite values.
void JsonPrettyWriter::float_number(double number) {
  before_value();
  if (std::isfinite(number)) {
    append_float_text(out_, number);
  } else {
    out_.append("null");
  }
}

void JsonPrettyWriter::boolean(bool flag) {
  before_value();
  out_.append(flag ? "true" : "false");
}

void JsonPrettyWriter::null() {
  before_value();
  out_.append("null");
}

void JsonPrettyWriter::value(const JsonValue& value) {
  switch (value.type()) {
    case JsonValue::value_t::boolean:
      boolean(value.get<bool>());
      return;
    case JsonValue::value_t::number_unsigned:
      unsigned_number(value.get<std::uint64_t>());
      return;
    case JsonValue::value_t::number_integer:
      signed_number(value.get<std::int64_t>());
      return;
    case JsonValue::value_t::number_float:
      float_number(value.get<double>());
      return;
    case JsonValue::value_t::string:
      string(value.get_ref<const std::string&>());
      return;
    case JsonValue::value_t::array:
      begin_array();
      for (const JsonValue& element : value.get_ref<const JsonValue::array_t&>()) this->value(element);
      end_array();
      return;
    case JsonValue::value_t::object:
      begin_object();
      // Names come in the iteration order of the generic object.
      for (const auto& [name, member] : value.get_ref<const JsonValue::object_t&>()) {
        key(name);
        this->value(member);
      }
      end_object();
      return;
    // Binary values are written as null, like null and discarded.
    case JsonValue::value_t::null:
    case JsonValue::value_t::binary:
    case JsonValue::value_t::discarded:
      break;
  }
  null();
}

}  // namespace clipmora
