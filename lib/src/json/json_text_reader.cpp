/*
 * The pull reader behind the JSON record readers: it reads scalars, lets callers step through
 * arrays and objects, reads or skips any value, and writes refusals with their position. All
 * methods share one cursor, index_, which peek() moves past blanks and eat() and the parse helpers
 * move past tokens. The first refusal sets failed_ and failure_, and every later fail_* call
 * returns false without changing them; placed_ records whether the position has been appended yet.
 * Unescaped string content goes into scratch_, so a view returned for one string is invalidated by
 * the next string read. Callers run open_*, then next_* in a loop, then close_* with the loop's
 * success.
 */
#include "json/json_text_reader.h"

#include <unicode/utf8.h>

#include <cassert>
#include <charconv>
#include <limits>

#include "core/utf8_text.h"
#include "json/json_found_value.h"
#include "json/json_reading_messages.h"

namespace clipmora {

namespace {

// Shared by the value, literal, number and string parsers, so every end of text inside a token
// gives the same wording.
constexpr std::string_view eof_value = "EOF while parsing a value";
constexpr std::string_view eof_string = "EOF while parsing a string";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a byte that is not a hex digit, so that parse_hex_escape can refuse it.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Callers pass only code points that are not surrogates and lie below 0x110000, and U8_MAX_LENGTH
// bytes always hold one of those, so the unchecked append cannot overrun the buffer.
void append_utf8(std::string& out, char32_t c) {
  char bytes[U8_MAX_LENGTH];
  std::int32_t length = 0;
  U8_APPEND_UNSAFE(bytes, length, c);
  out.append(bytes, static_cast<std::size_t>(length));
}

JsonNumber float_number(double value) {
  JsonNumber number;
  number.form = JsonNumber::Form::floating_point;
  number.float_value = value;
  return number;
}

// Each form becomes the JsonValue of the matching C++ type, so integers stay exact instead of
// going through double.
JsonValue value_of(const JsonNumber& number) {
  switch (number.form) {
    case JsonNumber::Form::unsigned_integer: return JsonValue(number.unsigned_value);
    case JsonNumber::Form::negative_integer: return JsonValue(number.negative_value);
    case JsonNumber::Form::floating_point: break;
  }
  return JsonValue(number.float_value);
}

// The power of ten of the first significant digit of a number written as
// [-]int[.frac][e exponent] with at least one digit other than zero.
std::int64_t decimal_magnitude(std::string_view digits_and_fraction, std::int64_t exponent) {
  // Example: "12.5" with exponent 3 has integer part "12" with its first nonzero digit at 0, so
  // the result is 2-1-0+3 = 4. "0.005" with exponent -400 has no nonzero integer digit; the
  // fraction "005" has its first one at 2, so the result is -(2+1)-400 = -403. Without a '.',
  // point is npos and the whole text counts as the integer part.
  const std::size_t point = digits_and_fraction.find('.');
  const std::string_view integer = digits_and_fraction.substr(0, point);
  const std::size_t first = integer.find_first_not_of('0');
  if (first != std::string_view::npos) {
    return static_cast<std::int64_t>(integer.size() - 1 - first) + exponent;
  }
  const std::string_view fraction = digits_and_fraction.substr(point + 1);
  return -static_cast<std::int64_t>(fraction.find_first_not_of('0') + 1) + exponent;
}

}  // namespace

std::string describe_found_number(const JsonNumber& number) {
  switch (number.form) {
    case JsonNumber::Form::unsigned_integer: return describe_found_unsigned(number.unsigned_value);
    case JsonNumber::Form::negative_integer: return describe_found_negative(number.negative_value);
    case JsonNumber::Form::floating_point: break;
  }
  return describe_found_float(number.float_value);
}

// A refusal that no enclosing close_array or close_object has placed gets the cursor's current
// position here.
std::string JsonTextReader::take_failure() {
  assert(failed_);
  if (!placed_) place_failure(index_);
  return failure_;
}

// Every fail_* returns false, so a caller can write `return fail_...` directly.
bool JsonTextReader::fail_at_consumed(std::string_view message) {
  if (failed_) return false;
  failed_ = true;
  failure_.assign(message);
  return place_failure(index_);
}

bool JsonTextReader::fail_at_peeked(std::string_view message) {
  if (failed_) return false;
  failed_ = true;
  failure_.assign(message);
  // After peek() the cursor stands on the peeked byte, so adding one counts that byte as examined.
  // At the end of the text the offset is clamped to the text size.
  return place_failure(index_ < text_.size() ? index_ + 1 : text_.size());
}

// The position is appended later, by close_array, close_object or take_failure.
bool JsonTextReader::fail_unplaced(std::string message) {
  if (failed_) return false;
  failed_ = true;
  failure_ = std::move(message);
  return false;
}

bool JsonTextReader::place_failure(std::size_t offset) {
  failure_.append(position_text(offset));
  placed_ = true;
  return false;
}

std::string JsonTextReader::position_text(std::size_t offset) const {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

// A scalar is read in full so that the message can quote it and the position lies after it. If the
// scalar itself is malformed, that syntax refusal is reported instead. An array or object is not
// consumed, so the position stops before its bracket.
bool JsonTextReader::fail_wrong_kind(std::string_view expected) {
  const int c = peek();
  std::string found;
  switch (c) {
    case end_of_text:
      return fail_at_peeked(eof_value);
    case 'n':
      eat();
      if (!read_literal("ull")) return false;
      found = "null";
      break;
    case 't':
      eat();
      if (!read_literal("rue")) return false;
      found = "boolean `true`";
      break;
    case 'f':
      eat();
      if (!read_literal("alse")) return false;
      found = "boolean `false`";
      break;
    case '"': {
      eat();
      std::string_view text;
      if (!parse_string_body(text)) return false;
      found = describe_found_string(text);
      break;
    }
    case '[':
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default: {
      // No JSON value starts with this byte.
      if (c != '-' && !is_digit(static_cast<char>(c))) return fail_at_peeked("expected value");
      JsonNumber number;
      if (!parse_number(number)) return false;
      found = describe_found_number(number);
    }
  }
  return fail_at_consumed(invalid_type_message(found, expected));
}

bool JsonTextReader::read_string(std::string& out, std::string_view expected) {
  std::string_view view;
  if (!read_string_view(view, expected)) return false;
  // The view may point into scratch_, which the next string read overwrites, so the caller
  // receives a copy.
  out.assign(view);
  return true;
}

bool JsonTextReader::read_string_view(std::string_view& out, std::string_view expected) {
  if (peek() != '"') return fail_wrong_kind(expected);
  eat();
  return parse_string_body(out);
}

bool JsonTextReader::read_boolean(bool& out) {
  switch (peek()) {
    case 't':
      eat();
      // out is set before the rest of the literal is checked, so its value means nothing when the
      // call returns false.
      out = true;
      return read_literal("rue");
    case 'f':
      eat();
      out = false;
      return read_literal("alse");
    default:
      return fail_wrong_kind("a boolean");
  }
}

bool JsonTextReader::read_number(JsonNumber& out, std::string_view expected) {
  const int c = peek();
  if (c != '-' && (c < '0' || c > '9')) return fail_wrong_kind(expected);
  return parse_number(out);
}

bool JsonTextReader::read_null_if_present(bool& was_null) {
  // Only the first byte is checked here; text such as "nul1" commits to null and is then refused
  // by read_literal.
  was_null = peek() == 'n';
  if (!was_null) return true;
  eat();
  return read_literal("ull");
}

bool JsonTextReader::read_unit() {
  if (peek() != 'n') return fail_wrong_kind("unit");
  eat();
  return read_literal("ull");
}

bool JsonTextReader::read_value(JsonValue& out) { return parse_value<true>(&out); }

bool JsonTextReader::skip_value() { return parse_value<false>(nullptr); }

bool JsonTextReader::enter_nesting() {
  // remaining_depth_ starts at nesting_limit + 1, so 127 nested opens succeed and the 128th brings
  // the counter to zero and is refused.
  if (--remaining_depth_ == 0) return fail_at_peeked("recursion limit exceeded");
  return true;
}

bool JsonTextReader::open_array() {
  if (!enter_nesting()) return false;
  eat();
  return true;
}

bool JsonTextReader::next_element(JsonEntries& entries, bool& present) {
  int c = peek();
  if (c == ']') {
    present = false;
    return true;
  }
  // A comma is accepted only after an element. With "[,1]" the first branch does not match, the
  // comma becomes the first element's byte, and the element parser refuses it with "expected
  // value".
  if (c == ',' && !entries.first) {
    eat();
    c = peek();
  } else if (c == end_of_text) {
    return fail_at_peeked("EOF while parsing a list");
  } else if (entries.first) {
    entries.first = false;
  } else {
    return fail_at_peeked("expected `,` or `]`");
  }
  // A comma has just been eaten, so a closing bracket here means text such as "[1,]".
  if (c == ']') return fail_at_peeked("trailing comma");
  if (c == end_of_text) return fail_at_peeked(eof_value);
  present = true;
  return true;
}

bool JsonTextReader::close_array(bool body_ok) {
  // Depth is restored before either branch, so every open_array is balanced by exactly one close.
  leave_nesting();
  if (body_ok) {
    switch (peek()) {
      case ']':
        eat();
        return true;
      // A comma means more elements stand in the array than the caller read. It is refused as a
      // trailing comma when ']' follows it, and otherwise as trailing characters.
      case ',':
        eat();
        return fail_at_peeked(peek() == ']' ? "trailing comma" : "trailing characters");
      case end_of_text:
        return fail_at_peeked("EOF while parsing a list");
      default:
        return fail_at_peeked("trailing characters");
    }
  }
  // Refusals that are already placed keep their position. An unplaced one is placed after the
  // closing bracket, or after the comma and the blanks behind it.
  if (failed_ && !placed_) {
    // An unplaced refusal points behind the array: its closing bracket, or
    // the comma and blanks that stand in place of it.
    const int c = peek();
    if (c == ']') {
      eat();
    } else if (c == ',') {
      eat();
      // Called only to consume the blanks that follow the comma.
      peek();
    }
    place_failure(index_);
  }
  return false;
}

bool JsonTextReader::open_object() {
  if (!enter_nesting()) return false;
  eat();
  return true;
}

bool JsonTextReader::next_key(JsonEntries& entries, std::string_view& key, bool& present) {
  // Steps through members with the same comma and first-entry rules as next_element. A member's
  // name may be a view into scratch_.
  int c = peek();
  if (c == '}') {
    present = false;
    return true;
  }
  if (c == ',' && !entries.first) {
    eat();
    c = peek();
  } else if (c == end_of_text) {
    return fail_at_peeked("EOF while parsing an object");
  } else if (entries.first) {
    entries.first = false;
  } else {
    return fail_at_peeked("expected `,` or `}`");
  }
  switch (c) {
    case '"':
      eat();
      present = true;
      return parse_string_body(key);
    case '}':
      return fail_at_peeked("trailing comma");
    case end_of_text:
      return fail_at_peeked(eof_value);
    default:
      return fail_at_peeked("key must be a string");
  }
}

bool JsonTextReader::read_colon() {
  switch (peek()) {
    case ':':
      eat();
      return true;
    case end_of_text:
      return fail_at_peeked("EOF while parsing an object");
    default:
      return fail_at_peeked("expected `:`");
  }
}

bool JsonTextReader::close_object(bool body_ok) {
  leave_nesting();
  if (body_ok) {
    switch (peek()) {
      case '}':
        eat();
        return true;
      // Unlike close_array, the comma is not consumed here, so the position stops at the comma
      // itself.
      case ',':
        return fail_at_peeked("trailing comma");
      case end_of_text:
        return fail_at_peeked("EOF while parsing an object");
      default:
        return fail_at_peeked("trailing characters");
    }
  }
  if (failed_ && !placed_) {
    // An unplaced refusal points behind the object's closing brace, or at
    // what stands in place of it.
    if (peek() == '}') eat();
    place_failure(index_);
  }
  return false;
}

bool JsonTextReader::expect_end() {
  if (peek() != end_of_text) return fail_at_peeked("trailing characters");
  return true;
}

bool JsonTextReader::read_literal(std::string_view rest) {
  for (const char expected : rest) {
    // Each byte is consumed before it is compared, so for "nil" the refusal is placed after the
    // 'i'.
    if (index_ == text_.size()) return fail_at_consumed(eof_value);
    if (text_[index_++] != expected) return fail_at_consumed("expected ident");
  }
  return true;
}

template <bool Build>
bool JsonTextReader::parse_value(JsonValue* out) {
  const int c = peek();
  switch (c) {
    case end_of_text:
      return fail_at_peeked(eof_value);
    case 'n':
      eat();
      if (!read_literal("ull")) return false;
      if constexpr (Build) *out = nullptr;
      return true;
    case 't':
      eat();
      if (!read_literal("rue")) return false;
      if constexpr (Build) *out = true;
      return true;
    case 'f':
      eat();
      if (!read_literal("alse")) return false;
      if constexpr (Build) *out = false;
      return true;
    case '"': {
      eat();
      std::string_view text;
      if (!parse_string_body(text)) return false;
      if constexpr (Build) *out = std::string(text);
      return true;
    }
    case '[': {
      if (!open_array()) return false;
      if constexpr (Build) *out = JsonValue::array();
      JsonEntries entries;
      bool ok = true;
      for (;;) {
        bool present = false;
        if (!next_element(entries, present)) {
          ok = false;
          break;
        }
        if (!present) break;
        if constexpr (Build) {
          JsonValue element;
          if (!parse_value<true>(&element)) {
            ok = false;
            break;
          }
          // *out was made an array above, so get_ref cannot throw here. Each element is parsed in
          // full before it is appended.
          out->get_ref<JsonValue::array_t&>().push_back(std::move(element));
        } else if (!parse_value<false>(nullptr)) {
          ok = false;
          break;
        }
      }
      return close_array(ok);
    }
    case '{': {
      if (!open_object()) return false;
      if constexpr (Build) *out = JsonValue::object();
      JsonEntries entries;
      bool ok = true;
      for (;;) {
        std::string_view key;
        bool present = false;
        if (!next_key(entries, key, present)) {
          ok = false;
          break;
        }
        if (!present) break;
        if constexpr (Build) {
          std::string name(key);
          JsonValue member;
          if (!read_colon() || !parse_value<true>(&member)) {
            ok = false;
            break;
          }
          // A name given twice keeps its later value.
          out->get_ref<JsonValue::object_t&>().insert_or_assign(std::move(name), std::move(member));
        } else if (!read_colon() || !parse_value<false>(nullptr)) {
          ok = false;
          break;
        }
      }
      return close_object(ok);
    }
    default: {
      if (c != '-' && !is_digit(static_cast<char>(c))) return fail_at_peeked("expected value");
      JsonNumber number;
      if (!parse_number(number)) return false;
      if constexpr (Build) *out = value_of(number);
      return true;
    }
  }
}

// Reads a number whose first byte ('-' or a digit) peek() has returned.
bool JsonTextReader::parse_number(JsonNumber& out) {
  const std::size_t size = text_.size();
  const std::size_t start = index_;
  // peek() has returned this byte, so index_ is in range.
  const bool negative = text_[index_] == '-';
  if (negative) ++index_;
  if (index_ == size) return fail_at_consumed(eof_value);
  const char first = text_[index_++];
  std::uint64_t significand = 0;
  bool beyond_64_bits = false;
  bool any_nonzero_digit = false;
  if (first == '0') {
    // Only one leading zero.
    if (index_ < size && is_digit(text_[index_])) return fail_at_peeked("invalid number");
  } else if (is_digit(first)) {
    any_nonzero_digit = true;
    significand = static_cast<std::uint64_t>(first - '0');
    while (index_ < size && is_digit(text_[index_])) {
      const auto digit = static_cast<std::uint64_t>(text_[index_] - '0');
      if (!beyond_64_bits) {
        // Checks whether significand * 10 + digit would exceed 2^64-1. With significand
        // 1844674407370955161, digit 5 gives (max-5)/10 = 1844674407370955161, which is not
        // greater, so 18446744073709551615 fits. Digit 6 gives ...160, which is greater, so the
        // number is marked beyond 64 bits. Later digits are only scanned; the double comes from
        // from_chars over the full text.
        if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
          beyond_64_bits = true;
        } else {
          significand = significand * 10 + digit;
        }
      }
      ++index_;
    }
  } else {
    return fail_at_consumed("invalid number");
  }

  bool is_float = beyond_64_bits;
  if (index_ < size && text_[index_] == '.') {
    ++index_;
    const std::size_t fraction_start = index_;
    while (index_ < size && is_digit(text_[index_])) {
      // Records whether the mantissa is zero, so that an exponent too large for 32 bits on "0.0"
      // still yields zero.
      any_nonzero_digit = any_nonzero_digit || text_[index_] != '0';
      ++index_;
    }
    // "1." is refused: as EOF at the end of the text, otherwise as an invalid number.
    if (index_ == fraction_start) return fail_at_peeked(index_ < size ? "invalid number" : eof_value);
    is_float = true;
  }
  const std::size_t mantissa_end = index_;

  std::int64_t exponent = 0;
  if (index_ < size && (text_[index_] == 'e' || text_[index_] == 'E')) {
    ++index_;
    bool positive_exponent = true;
    if (index_ < size && (text_[index_] == '+' || text_[index_] == '-')) {
      positive_exponent = text_[index_] == '+';
      ++index_;
    }
    // Text that ends right after "e" or "e+" is refused here.
    if (index_ == size) return fail_at_consumed(eof_value);
    const char exponent_first = text_[index_++];
    if (!is_digit(exponent_first)) return fail_at_consumed("invalid number");
    std::int32_t written = exponent_first - '0';
    while (index_ < size && is_digit(text_[index_])) {
      const int digit = text_[index_++] - '0';
      // Example: "1e99999999999" is refused as out of range, while "0e99999999999" and
      // "1e-99999999999" give a zero with the number's sign. The remaining exponent digits are
      // skipped.
      if (written > (std::numeric_limits<std::int32_t>::max() - digit) / 10) {
        // An exponent beyond 32 bits: infinite unless the number is zero or
        // the exponent negative.
        if (any_nonzero_digit && positive_exponent) return fail_at_consumed("number out of range");
        while (index_ < size && is_digit(text_[index_])) ++index_;
        out = float_number(negative ? -0.0 : 0.0);
        return true;
      }
      written = written * 10 + digit;
    }
    exponent = positive_exponent ? written : -static_cast<std::int64_t>(written);
    is_float = true;
  }

  // Without a fraction or exponent, a number that fits in 64 bits keeps an integer form. "-0"
  // becomes the float -0.0 so its sign survives. Negative values down to -2^63 use the negative
  // form; -2^63 is built from the int64 minimum because 2^63 has no positive int64 to negate.
  // Larger magnitudes fall through to from_chars.
  if (!is_float) {
    constexpr std::uint64_t two_to_63 = std::uint64_t{1} << 63;
    if (!negative) {
      out.form = JsonNumber::Form::unsigned_integer;
      out.unsigned_value = significand;
      return true;
    }
    if (significand == 0) {
      out = float_number(-0.0);
      return true;
    }
    if (significand <= two_to_63) {
      out.form = JsonNumber::Form::negative_integer;
      out.negative_value = significand == two_to_63 ? std::numeric_limits<std::int64_t>::min()
                                                    : -static_cast<std::int64_t>(significand);
      return true;
    }
  }

  double value = 0;
  // Parses from start, with the sign included. The syntax checked above is accepted by from_chars,
  // so the assert expects it to end exactly at index_.
  const auto result = std::from_chars(text_.data() + start, text_.data() + index_, value);
  assert(result.ptr == text_.data() + index_);
  // Out of range means either overflow or underflow. decimal_magnitude tells them apart: 1e309 has
  // magnitude 309 and is refused, while 1e-400 has magnitude -400 and becomes a zero with the
  // number's sign.
  if (result.ec == std::errc::result_out_of_range) {
    const std::size_t digits_start = start + (negative ? 1 : 0);
    if (decimal_magnitude(text_.substr(digits_start, mantissa_end - digits_start), exponent) > 0) {
      return fail_at_consumed("number out of range");
    }
    value = negative ? -0.0 : 0.0;
  }
  out = float_number(value);
  return true;
}

// Reads the rest of a string whose opening quote has been consumed.
bool JsonTextReader::parse_string_body(std::string_view& out) {
  // A string without escapes is returned as a view into text_; after the first backslash the
  // content is built in scratch_. high_bits collects the bits of every raw byte, so UTF-8 is
  // checked only when some byte is 0x80 or above.
  const std::size_t size = text_.size();
  std::size_t start = index_;
  bool escaped = false;
  unsigned char high_bits = 0;
  for (;;) {
    while (index_ < size) {
      const auto c = static_cast<unsigned char>(text_[index_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      high_bits |= c;
      ++index_;
    }
    if (index_ == size) return fail_at_consumed(eof_string);
    const char c = text_[index_];
    if (c == '"') {
      if (escaped) {
        // Appends the last raw run, after the final escape.
        scratch_.append(text_.substr(start, index_ - start));
        out = scratch_;
      } else {
        out = text_.substr(start, index_ - start);
      }
      ++index_;
      // index_ has already moved past the closing quote, so a UTF-8 refusal is placed after the
      // whole string.
      if ((high_bits & 0x80) != 0 && !is_valid_utf8(out)) return fail_at_consumed("invalid unicode code point");
      return true;
    }
    if (c == '\\') {
      if (!escaped) {
        scratch_.clear();
        escaped = true;
      }
      // The raw run up to the backslash goes into scratch_ before the escape appends its own
      // character.
      scratch_.append(text_.substr(start, index_ - start));
      ++index_;
      if (!parse_escape()) return false;
      start = index_;
      continue;
    }
    // The control byte is consumed, so the position includes it.
    ++index_;
    return fail_at_consumed("control character (\\u0000-\\u001F) found while parsing a string");
  }
}

bool JsonTextReader::parse_escape() {
  if (index_ == text_.size()) return fail_at_consumed(eof_string);
  switch (text_[index_++]) {
    case '"': scratch_.push_back('"'); return true;
    case '\\': scratch_.push_back('\\'); return true;
    case '/': scratch_.push_back('/'); return true;
    case 'b': scratch_.push_back('\b'); return true;
    case 'f': scratch_.push_back('\f'); return true;
    case 'n': scratch_.push_back('\n'); return true;
    case 'r': scratch_.push_back('\r'); return true;
    case 't': scratch_.push_back('\t'); return true;
    case 'u': return parse_unicode_escape();
    default: return fail_at_consumed("invalid escape");
  }
}

bool JsonTextReader::parse_unicode_escape() {
  std::uint16_t first = 0;
  if (!parse_hex_escape(first)) return false;
  // A first code unit in the trailing-surrogate range is refused.
  if (first >= 0xDC00 && first <= 0xDFFF) return fail_at_consumed("lone leading surrogate in hex escape");
  if (first < 0xD800 || first > 0xDBFF) {
    append_utf8(scratch_, first);
    return true;
  }
  // A leading surrogate: the trailing one must follow as a second \u escape.
  for (const char expected : {'\\', 'u'}) {
    if (index_ == text_.size()) return fail_at_consumed(eof_string);
    if (text_[index_++] != expected) return fail_at_consumed("unexpected end of hex escape");
  }
  std::uint16_t second = 0;
  if (!parse_hex_escape(second)) return false;
  if (second < 0xDC00 || second > 0xDFFF) return fail_at_consumed("lone leading surrogate in hex escape");
  append_utf8(scratch_, 0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) + (second - 0xDC00));
  return true;
}

bool JsonTextReader::parse_hex_escape(std::uint16_t& out) {
  // When fewer than four bytes are left, the cursor moves to the end so the EOF refusal is placed
  // at the end of the text.
  if (text_.size() - index_ < 4) {
    index_ = text_.size();
    return fail_at_consumed(eof_string);
  }
  out = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_value(text_[index_++]);
    if (digit < 0) return fail_at_consumed("invalid escape");
    out = static_cast<std::uint16_t>(out * 16 + digit);
  }
  return true;
}

}  // namespace clipmora
