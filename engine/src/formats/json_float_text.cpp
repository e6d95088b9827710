/*
 * Formats a finite double as JSON number text holding the shortest digits that read back to the
 * same value, always with a decimal point or an exponent.
 */
#include "formats/json_float_text.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <string_view>

namespace clipmora {

void append_float_text(std::string& out, double value) {
  assert(std::isfinite(value));
  // The sign is written first and only the magnitude formatted, so -0.0 gives "-0.0".
  if (std::signbit(value)) out.push_back('-');
  if (value == 0) {
    out.append("0.0");
    return;
  }
  // Shortest round-trip digits in scientific form: "d[.ddd]e±XX".
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = text.find('e');
  std::string digits(text.substr(0, e));
  if (digits.size() > 1) digits.erase(1, 1);  // the decimal point
  std::string_view exponent_text = text.substr(e + 1);
  // std::from_chars refuses a leading '+', so "+03" must lose it before parsing.
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  const int length = static_cast<int>(digits.size());
  const int k = exponent - (length - 1);  // value = digits * 10^k
  const int kk = length + k;              // 10^(kk-1) <= value < 10^kk

  // Whole numbers below 10^16: 100 has digits "1" and k = 2, giving "100.0".
  if (k >= 0 && kk <= 16) {
    out.append(digits);
    out.append(static_cast<std::size_t>(k), '0');
    out.append(".0");
  } else if (kk > 0 && kk <= 16) {
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(digits);
  } else {
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.append(std::to_string(kk - 1));
  }
}

std::string float_text(double value) {
  std::string out;
  append_float_text(out, value);
  return out;
}

}  // namespace clipmora
