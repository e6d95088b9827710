/*
 * Formats times and reals as text, parses FFmpeg's decimal output, and rounds doubles to sizes and
 * coordinates, clamping at the ends of their ranges.
 */
#include "render/render_numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace clipmora {

std::string seconds_text(std::uint64_t ms) {
  // 12345 ms gives "345" and "12", so "12.345"; 5 ms pads "5" to "005" and gives "0.005".
  std::string fraction = std::to_string(ms % 1000);
  fraction.insert(0, 3 - fraction.size(), '0');
  return std::to_string(ms / 1000) + "." + fraction;
}

std::string fixed_decimals_text(double value, int decimals) {
  char buffer[400];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  // Returns "0" when the fixed text does not fit the buffer.
  if (written.ec != std::errc()) return "0";
  return std::string(buffer, written.ptr);
}

std::optional<double> read_decimal_number(std::string_view text) {
  // std::from_chars takes no leading plus, so one is dropped here; a second, as in "++3", is
  // refused.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0;
  const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
  if (read.ec != std::errc() || read.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::uint32_t nearest_size(double value) {
  // Catches zero, negatives and NaN alike, since any comparison with NaN is false; 2.5 rounds to
  // 3.
  if (!(value > 0)) return 0;
  const double rounded = std::round(value);
  if (rounded >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(rounded);
}

std::int64_t nearest_coordinate(double value) {
  if (!std::isfinite(value)) return 0;
  // The default rounding mode rounds halves to even.
  const double rounded = std::nearbyint(value);
  // Just below the int64 limit of about 9.22e18, so the casts stay in range; 2.5 gives 2 and 3.5
  // gives 4.
  constexpr double kLimit = 9.2e18;
  if (rounded >= kLimit) return static_cast<std::int64_t>(kLimit);
  if (rounded <= -kLimit) return -static_cast<std::int64_t>(kLimit);
  return static_cast<std::int64_t>(rounded);
}

}  // namespace clipmora
