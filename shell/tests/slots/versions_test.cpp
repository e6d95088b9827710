/*
 * Checks compare_versions, which orders two version strings by their first three numeric pieces
 * only, as a table of pairs with the expected std::strong_ordering and both strings printed on
 * failure.
 */
#include "slots/versions.h"

#include <gtest/gtest.h>

#include <compare>
#include <string>
#include <vector>

namespace clipmora {
namespace {

TEST(CompareVersionsTest, ComparesTheFirstThreeNumericPieces) {
  struct Case {
    std::string left;
    std::string right;
    std::strong_ordering order;
  };
  // The cases show that a missing or non-numeric piece counts as 0 and that dots, hyphens and plus
  // signs all split pieces. Anything after the third piece is ignored and leading zeros don't
  // matter. A piece too large for 64 bits counts as 0, while 18446744073709551615 still compares
  // as a number.
  const std::vector<Case> cases = {
      {"0.2.10", "0.2.9", std::strong_ordering::greater},
      {"0.2.9", "0.2.10", std::strong_ordering::less},
      {"1.2", "1.2.0", std::strong_ordering::equal},
      {"1.2.3-beta.1", "1.2.3", std::strong_ordering::equal},
      {"1.2.3+5", "1.2.3", std::strong_ordering::equal},
      {"1.2.3.9", "1.2.3", std::strong_ordering::equal},
      {"v1.2.3", "0.2.3", std::strong_ordering::equal},
      {"", "0.0.0", std::strong_ordering::equal},
      {"99999999999999999999.0.0", "0.0.0", std::strong_ordering::equal},
      {"18446744073709551615", "18446744073709551614.9.9", std::strong_ordering::greater},
      {"1..2", "1.0.2", std::strong_ordering::equal},
      {"1-2+3", "1.2.3", std::strong_ordering::equal},
      {"1. 2.3", "1.0.3", std::strong_ordering::equal},
      {"0.2.0", "0.1.99", std::strong_ordering::greater},
      {"2.0.0", "10.0.0", std::strong_ordering::less},
      {"0.3.0", "0.2.0", std::strong_ordering::greater},
      {"+1.2.3", "0.1.2", std::strong_ordering::equal},
      {"007.1", "7.1.0", std::strong_ordering::equal},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_versions(c.left, c.right), c.order) << c.left << " vs " << c.right;
  }
}

}  // namespace
}  // namespace clipmora
