#pragma once

// The pull reader of JSON text. Readers of values and records drive
// it token by token, so a value of the wrong kind is refused as soon as it is
// met, before any later syntax fault. Every refusal ends with
// " at line L column C": L counts lines from 1, C the bytes of that line up to
// and including the last byte examined.
//
// A reading function returns false on a refusal; the reader then holds the
// message and every later call must stop. Refusals are placed in one of three
// ways:
//   - at the consumed position (everything read so far): value and kind faults
//     found once the offending token has been read;
//   - at the peeked position (one byte further): syntax faults found by looking
//     at the next byte;
//   - unplaced: faults of a record or a member's own rule (missing, duplicate or
//     unknown fields, short arrays, custom member readers). The enclosing array
//     or object places them once it has tried to close itself (blanks and its
//     closing bracket read), so they point behind the record that holds them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_value.h"

namespace clipmora {

// A number as written in the text; its form decides which members accept it.
struct JsonNumber {
  enum class Form { unsigned_integer, negative_integer, floating_point };
  Form form = Form::unsigned_integer;
  std::uint64_t unsigned_value = 0;  // unsigned_integer
  std::int64_t negative_value = 0;   // negative_integer
  double float_value = 0;            // floating_point: a fraction, an exponent, -0, or beyond 64 bits
};

std::string describe_found_number(const JsonNumber& number);

// Iteration state of one open array or object.
struct JsonEntries {
  bool first = true;
};

class JsonTextReader {
 public:
  static constexpr int end_of_text = -1;
  // Arrays and objects nest at most this deep, skipped values included.
  static constexpr int nesting_limit = 127;

  explicit JsonTextReader(std::string_view text) : text_(text) {}

  // The next byte after blanks (space, tab, line feed, carriage return), which
  // are consumed; end_of_text at the end.
  int peek() {
    while (index_ < text_.size()) {
      const char c = text_[index_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
      ++index_;
    }
    return end_of_text;
  }
  // Consumes the byte that peek() returned.
  void eat() { ++index_; }

  // The refusal with its position (placing it here if it was unplaced).
  std::string take_failure();
  bool fail_at_consumed(std::string_view message);
  bool fail_at_peeked(std::string_view message);
  bool fail_unplaced(std::string message);
  // A value of the wrong kind where `expected` was wanted: reads the offending
  // scalar to describe it ("invalid type: string \"x\", expected u64"); an
  // array or object is described without being read; anything else is
  // "expected value" (or "EOF while parsing a value" at the end).
  bool fail_wrong_kind(std::string_view expected);

  // Scalars; each skips blanks first and refuses other kinds with
  // fail_wrong_kind(expected).
  bool read_string(std::string& out, std::string_view expected = "a string");
  // The view stays valid until the next call on this reader.
  bool read_string_view(std::string_view& out, std::string_view expected = "a string");
  bool read_boolean(bool& out);
  bool read_number(JsonNumber& out, std::string_view expected);
  // `null` (consumed, was_null true) or anything else (left for the caller).
  bool read_null_if_present(bool& was_null);
  // `null` as the content of an enumeration's one-member object form.
  bool read_unit();
  // Any JSON value, into the generic value or skipped.
  bool read_value(JsonValue& out);
  bool skip_value();

  // Counts one more level of nesting ("recursion limit exceeded" beyond the
  // limit, at the bracket that peek() returned) / one less.
  bool enter_nesting();
  void leave_nesting() { ++remaining_depth_; }

  // Arrays and objects. open_array / open_object expect peek() to have returned
  // '[' / '{'; they count one nesting level and consume the bracket.
  bool open_array();
  // Steps to the next element: present is false at the closing bracket, which
  // stays unread; otherwise the element is left for the caller to read.
  bool next_element(JsonEntries& entries, bool& present);
  // Closes the array: with body_ok, reads the closing bracket (or refuses what
  // stands there); without, places an unplaced refusal behind the array.
  bool close_array(bool body_ok);
  bool open_object();
  // Steps to the next member and reads its name (valid until the next call);
  // present is false at the closing brace.
  bool next_key(JsonEntries& entries, std::string_view& key, bool& present);
  bool read_colon();
  bool close_object(bool body_ok);

  // After the whole value: only blanks may follow.
  bool expect_end();

 private:
  bool place_failure(std::size_t offset);
  std::string position_text(std::size_t offset) const;
  bool read_literal(std::string_view rest);
  bool parse_number(JsonNumber& out);
  bool parse_string_body(std::string_view& out);
  bool parse_escape();
  bool parse_unicode_escape();
  bool parse_hex_escape(std::uint16_t& out);
  template <bool Build>
  bool parse_value(JsonValue* out);

  std::string_view text_;
  std::size_t index_ = 0;
  int remaining_depth_ = nesting_limit + 1;
  std::string scratch_;
  std::string failure_;
  bool failed_ = false;
  bool placed_ = false;
};

}  // namespace clipmora
