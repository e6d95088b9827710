#pragma once

// How the shell compares the versions of bundles and of itself.

#include <compare>
#include <string_view>

namespace clipmora {

// The shell's own version: reported in the runtime status, the fallback
// version of a bootstrap bundle without its record, and what a bundle's
// minimum shell version is compared with.
inline constexpr std::string_view kShellVersion = "0.2.0";

// Compares `left` with `right` by their first three pieces, cut at ".", "-"
// and "+" (empty pieces count), each read as an unsigned 64-bit decimal
// number; a missing piece, an empty one, one with anything but the digits
// 0-9, or one beyond 64 bits reads as 0. What follows the third piece never
// counts: 1.2.3-beta.1, 1.2.3+5 and 1.2.3.9 equal 1.2.3.
std::strong_ordering compare_versions(std::string_view left, std::string_view right);

}  // namespace clipmora
