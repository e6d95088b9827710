/*
 * Turns finite doubles into text with the shortest digits that read back to the same value. The
 * digits come from std::to_chars in scientific form and are recast as a whole-number digit string
 * times a power of ten. float_text and append_float_text switch to exponent form for very large or
 * very small magnitudes. plain_float_text always writes a plain decimal through append_plain. Zero
 * keeps its sign and is written "-0.0" when negative.
 */
#include "json/json_float_text.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <string_view>

namespace clipmora {

namespace {

// Shortest round-trip digits of |value| (non-zero): value = digits * 10^k.
struct ShortestDigits {
  std::string digits;
  int k = 0;
};

ShortestDigits shortest_digits(double value) {
  char buffer[32];
  // Scientific form with no precision gives the shortest round-trip digits, and 32 bytes hold the
  // longest such text for a double.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = text.find('e');
  ShortestDigits out{std::string(text.substr(0, e)), 0};
  // For example, "1.2345e+02" gives the digits "12345", while a single digit such as "5e-01" has
  // no point to remove.
  if (out.digits.size() > 1) out.digits.erase(1, 1);  // the decimal point
  std::string_view exponent_text = text.substr(e + 1);
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  // Continuing that example, the exponent 2 minus 4 gives k = -2, so 123.45 is 12345 × 10^-2.
  out.k = exponent - (static_cast<int>(out.digits.size()) - 1);
  return out;
}

// Plain decimal: whole numbers with ".0", small ones with leading zeros.
void append_plain(std::string& out, const std::string& digits, int k) {
  const int length = static_cast<int>(digits.size());
  const int kk = length + k;  // 10^(kk-1) <= value < 10^kk
  if (k >= 0) {
    out.append(digits);
    out.append(static_cast<std::size_t>(k), '0');
    out.append(".0");
  } else if (kk > 0) {
    // With digits "12345" and k = -2, kk is 3, so the output is "123.45".
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(kk));
  } else {
    // With digits "5" and k = -4, kk is -3, so the output is "0.0005".
    out.append("0.");
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(digits);
  }
}

}  // namespace

void append_float_text(std::string& out, double value) {
  assert(std::isfinite(value));
  if (std::signbit(value)) out.push_back('-');
  if (value == 0) {
    out.append("0.0");
    return;
  }
  const ShortestDigits shortest = shortest_digits(value);
  const std::string& digits = shortest.digits;
  const int length = static_cast<int>(digits.size());
  const int kk = length + shortest.k;
  // The plain form covers magnitudes from 1e-5 up to but not including 1e16. For 1e16 the digits
  // are "1" and k = 16, so kk = 17 and the value is written "1e16".
  if (kk > -5 && kk <= 16) {
    append_plain(out, digits, shortest.k);
    return;
  }
  out.push_back(digits[0]);
  if (length > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out.push_back('e');
  // kk-1 is the power of ten of the first digit, so 1.5e-7 (digits "15", k = -8, kk = -6) is
  // written "1.5e-7".
  out.append(std::to_string(kk - 1));
}

std::string plain_float_text(double value) {
  assert(std::isfinite(value));
  std::string out;
  if (std::signbit(value)) out.push_back('-');
  if (value == 0) {
    out.append("0.0");
    return out;
  }
  const ShortestDigits shortest = shortest_digits(value);
  append_plain(out, shortest.digits, shortest.k);
  return out;
}

std::string float_text(double value) {
  std::string out;
  append_float_text(out, value);
  return out;
}

}  // namespace clipmora
