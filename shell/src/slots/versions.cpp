/*
 * Orders version texts by their first three numeric pieces, compared as triples of unsigned 64-bit
 * numbers.
 */
#include "slots/versions.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace clipmora {

namespace {

// Digits are checked first, so "3rc" reads 0, not 3; after that from_chars can fail only on
// overflow.
std::uint64_t piece_number(std::string_view piece) {
  if (piece.empty()) return 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return 0;
  }
  std::uint64_t number = 0;
  const char* end = piece.data() + piece.size();
  auto [stop, error] = std::from_chars(piece.data(), end, number);
  if (error != std::errc{} || stop != end) return 0;  // beyond 64 bits
  return number;
}

std::array<std::uint64_t, 3> leading_numbers(std::string_view version) {
  std::array<std::uint64_t, 3> numbers{};
  std::size_t start = 0;
  // Because start may equal the size, a trailing separator yields one more empty piece: "1.2."
  // reads 1, 2, 0.
  for (std::size_t i = 0; i < numbers.size() && start <= version.size(); ++i) {
    const std::size_t cut = version.find_first_of(".-+", start);
    const std::size_t end = cut == std::string_view::npos ? version.size() : cut;
    numbers[i] = piece_number(version.substr(start, end - start));
    if (cut == std::string_view::npos) break;
    start = cut + 1;
  }
  return numbers;
}

}  // namespace

// Array <=> compares piece by piece, so 1.10.0 is greater than 1.9.9.
std::strong_ordering compare_versions(std::string_view left, std::string_view right) {
  return leading_numbers(left) <=> leading_numbers(right);
}

}  // namespace clipmora
