#include "gtk/in_flight_budget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace clipmora {
namespace {

using namespace std::chrono_literals;
using Clock = InFlightBudget::Clock;

// The rule: below 4 MB in flight bytes always go on, at 8 MB or more they
// wait, and in between they go on while the oldest marker not yet answered
// was sent less than 100 ms ago.
constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;
constexpr std::uint64_t kLeast = 4 * kMegabyte;
constexpr std::uint64_t kMost = 8 * kMegabyte;
constexpr auto kDelay = 100ms;

// The pieces WebKit reads, and the markers the pacing sends as they fall
// due, all at `at`; answers where each marker was sent.
std::vector<std::uint64_t> send(InFlightBudget& budget, std::uint64_t bytes, Clock::time_point at) {
  constexpr std::uint64_t kPiece = 3840;
  std::vector<std::uint64_t> markers;
  for (std::uint64_t done = 0; done < bytes; done += kPiece) {
    if (budget.count_sent(std::min(kPiece, bytes - done))) markers.push_back(budget.marker_sent(at));
  }
  return markers;
}

TEST(InFlightBudgetTest, BytesGoOnWhileTheWebProcessAnswersWithinTheQueueDelayBetweenTheLeastAndTheMost) {
  struct Case {
    std::string name;
    std::uint64_t in_flight;  // sent, none answered, all at once
    std::chrono::milliseconds since;
    bool waits;
  };
  const std::vector<Case> cases = {
      {"nothing sent", 0, 0ms, false},
      {"less than the least, answered late", kLeast - 1, 60s, false},
      {"the least, marker fresh", kLeast, 0ms, false},
      {"the least, marker just short of the delay", kLeast, kDelay - 1ms, false},
      {"the least, marker as old as the delay", kLeast, kDelay, true},
      {"more, marker fresh", 6 * kMegabyte, kDelay / 2, false},
      {"more, marker late", 6 * kMegabyte, 10 * kDelay, true},
      {"just under the most, marker fresh", kMost - 1, 0ms, false},
      {"the most, marker fresh", kMost, 0ms, true},
  };
  const Clock::time_point start = Clock::now();
  for (const Case& c : cases) {
    InFlightBudget budget;
    send(budget, c.in_flight, start);
    EXPECT_EQ(budget.must_wait(start + c.since), c.waits) << c.name;
  }
}

TEST(InFlightBudgetTest, AnAnswerLetsGoOfTheBytesBeforeItsMarkerAndTheTimeTheyWaited) {
  const Clock::time_point start = Clock::now();
  InFlightBudget budget;
  // Sent long ago, then more just now: less than the most in all, and the
  // fresh bytes alone more than the least.
  const std::vector<std::uint64_t> early = send(budget, 2 * kMegabyte, start);
  send(budget, kLeast + kMegabyte / 2, start + 10 * kDelay);
  ASSERT_FALSE(early.empty());
  EXPECT_TRUE(budget.must_wait(start + 10 * kDelay)) << "the oldest marker has waited ten times the delay";
  // Answered in order up to the last early marker: the fresh ones are the
  // oldest still waiting.
  for (std::uint64_t marker : early) budget.marker_answered(marker);
  EXPECT_FALSE(budget.must_wait(start + 10 * kDelay));
  EXPECT_TRUE(budget.must_wait(start + 11 * kDelay)) << "the fresh markers have now waited the delay";
}

TEST(InFlightBudgetTest, AFailedMarkerAnsweredOutOfOrderCountsForTheMarkersBeforeIt) {
  const Clock::time_point start = Clock::now();
  InFlightBudget budget;
  const std::vector<std::uint64_t> markers = send(budget, kMost, start);
  ASSERT_GE(markers.size(), 2u);
  EXPECT_TRUE(budget.must_wait(start));
  // The last marker's answer (its page gone) comes before the others'.
  budget.marker_answered(markers.back());
  EXPECT_FALSE(budget.must_wait(start + 60s)) << "nothing before the last marker is still on its way";
  budget.marker_answered(markers.front());
  EXPECT_FALSE(budget.must_wait(start + 60s)) << "an earlier answer coming late takes nothing back";
}

}  // namespace
}  // namespace clipmora
