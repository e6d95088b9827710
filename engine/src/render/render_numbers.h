#pragma once

// The number rules of the render: differences of times that are 0 when
// negative, times as seconds with three decimals from whole milliseconds,
// reals with a fixed number of decimals, decimal numbers as FFmpeg prints
// them, and the two rounding rules (sizes round halves away from zero,
// drawing coordinates halves to the even neighbour).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace clipmora {

// later - earlier, or 0 when earlier is the larger.
constexpr std::uint64_t saturating_difference(std::uint64_t later, std::uint64_t earlier) {
  return later > earlier ? later - earlier : 0;
}

// Milliseconds as seconds with exactly three decimals ("12.345", "0.000"),
// in whole-number arithmetic.
std::string seconds_text(std::uint64_t ms);

// The real with exactly `decimals` decimals, rounded to nearest ("0.140",
// "19.4"); independent of the locale.
std::string fixed_decimals_text(double value, int decimals);

// A decimal number as FFmpeg and ffprobe print it ("-23.0", "+3.5",
// "1.466667", "inf", "nan"); none for any other text.
std::optional<double> read_decimal_number(std::string_view text);

// A size or position from the frame size: the nearest integer, exact halves
// away from zero; negative values (and a value that is not a number) give 0,
// values beyond the range give its largest.
std::uint32_t nearest_size(double value);

// A drawing coordinate: the nearest integer, exact halves to the even
// neighbour; a value that is not finite gives 0.
std::int64_t nearest_coordinate(double value);

}  // namespace clipmora
